// FileStream: a stream over one operating-system file, reached through os::FileSystem.
//
// Opened by name with a mode word: kCreate makes the file anew (read and write, an old file of
// that name is emptied); any other mode opens an existing file, its low two bits choosing the
// access (kOpenRead, kOpenWrite, kOpenReadWrite). The sharing bits of a mode (0x10 to 0x40) are
// accepted and not enforced: exclusion between openers is done with the engine's byte locks.
// temporary() makes a file in the system temporary folder that has no name from the start, so it
// is gone when the stream is freed and after a crash as well.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/stream.h"
#include "engine/os/os_file.h"

namespace rk {

// Owns its open file. read() and write() return 0 when the operating system fails them.
// Not thread-safe.
class FileStream final : public Stream {
public:
    static constexpr uint16_t kCreate = 0xFFFF;
    static constexpr uint16_t kOpenRead = 0x0000;
    static constexpr uint16_t kOpenWrite = 0x0001;
    static constexpr uint16_t kOpenReadWrite = 0x0002;

    // Creates (kCreate) or opens `fileName`. Throws 10104 when the file cannot be created, 10105
    // when it cannot be opened with `mode`.
    FileStream(const std::string& fileName, uint16_t mode, os::FileSystem& fileSystem = os::FileSystem::native());
    // A nameless temporary file whose folder entry starts with `prefix`. Throws 10104.
    static std::unique_ptr<FileStream> temporary(const std::string& prefix,
                                                 os::FileSystem& fileSystem = os::FileSystem::native());

    int64_t read(void* buffer, int64_t count) override;
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, Origin origin) override;
    // The file's size; 0 when the operating system cannot tell.
    int64_t size() override;
    // Sets the end of the file (zeros when it grows); the position stays unless it was past the
    // new end. An OS failure leaves the file as it was and is reported by the result.
    void setSize(int64_t size) override;
    // setSize() reporting the operating system's answer.
    os::Status truncate(int64_t size);

    const std::string& fileName() const { return m_fileName; }
    uint16_t mode() const { return m_mode; }
    bool isTemporary() const { return m_isTemporary; }

private:
    FileStream(std::unique_ptr<os::OsFile> file, std::string fileName);

    std::unique_ptr<os::OsFile> m_file;
    std::string m_fileName;
    uint16_t m_mode = kCreate;
    bool m_isTemporary = false;
    int64_t m_position = 0;
};

}  // namespace rk
