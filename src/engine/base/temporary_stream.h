// TemporaryStream: scratch bytes that stay in memory while they are few and move to a nameless
// temporary file when they grow.
//
// The stream starts as a MemoryStream. A write that would make it longer than kSpillThreshold
// bytes (1 MiB) first moves the content into a temporary file (prefix "RKD", in the system
// temporary folder), with the position carried over, and frees the memory; from then on every
// call goes to the file, and the stream never returns to memory. The file is gone when the
// stream is freed (and after a crash: it never has a name). With `disableTempFiles` the stream
// stays in memory whatever its size.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/file_stream.h"
#include "engine/base/memory_stream.h"
#include "engine/base/stream.h"
#include "engine/os/os_file.h"

namespace rk {

// Owns its memory stream or its file stream (one at a time). Not thread-safe. The file system
// must outlive the stream.
class TemporaryStream final : public Stream {
public:
    static constexpr int64_t kSpillThreshold = 1048576;
    static constexpr const char* kFilePrefix = "RKD";

    explicit TemporaryStream(bool disableTempFiles = false, os::FileSystem& fileSystem = os::FileSystem::native());

    int64_t read(void* buffer, int64_t count) override;
    // Spills to a temporary file first when the write would take the stream past the threshold;
    // throws 10104 when that file cannot be made.
    int64_t write(const void* buffer, int64_t count) override;
    int64_t seek(int64_t offset, Origin origin) override;
    int64_t size() override;
    void setSize(int64_t size) override;

    bool inMemory() const { return m_file == nullptr; }
    bool disableTempFiles() const { return m_disableTempFiles; }

private:
    Stream& current() { return m_file ? static_cast<Stream&>(*m_file) : m_memory; }
    void spill();

    os::FileSystem& m_fileSystem;
    bool m_disableTempFiles;
    MemoryStream m_memory;
    std::unique_ptr<FileStream> m_file;
};

}  // namespace rk
