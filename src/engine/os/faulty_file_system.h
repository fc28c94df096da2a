// A file system for tests that wraps another one and injects faults: the Nth read, write, sync,
// lock or truncation fails, reads come back short, locks are refused or unsupported, and writes
// that were never synced can be dropped as a crash would drop them.
//
// Built into the library rk_os_faulty, which only tests and fuzz programs link.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>

#include "engine/os/os_file.h"

namespace rk::os {

class FaultyFile;

// Wraps `inner` (the real file system by default). Faults apply to every file opened through it.
// Not thread-safe; the files it opened must not outlive it.
class FaultyFileSystem final : public FileSystem {
public:
    // Sync counts the syncs of folders too; Rename and Link are the file system's own calls.
    enum class Op { Read, Write, Sync, Lock, Truncate, Size, Open, Rename, Link, Count_ };

    explicit FaultyFileSystem(FileSystem& inner = FileSystem::native());
    ~FaultyFileSystem() override;

    // The `nth` call of `op` from now on (1 = the next one) fails with `error` (a refused lock for
    // Op::Lock when `error` is EAGAIN or EACCES); with `sticky` every call after it fails as well.
    void failAt(Op op, int nth, int error = EIO, bool sticky = false);
    void clearFaults();
    // Every read returns at most half of the bytes asked for (and at least one).
    void setShortReads(bool on) { m_shortReads = on; }
    // Every lock request reports a file system without byte locks.
    void setLocksUnsupported(bool on) { m_locksUnsupported = on; }
    // Calls of `op` seen so far, failed ones included.
    int calls(Op op) const { return m_calls[static_cast<size_t>(op)]; }

    // Undoes, in every file still open through this file system, each write and truncation made
    // since that file's last successful sync, as a power loss would. False when a real file
    // refused to take its old bytes back (the files then hold neither state reliably).
    bool simulateCrash();

    using FileSystem::open;
    std::unique_ptr<OsFile> open(const std::string& path, Access access, bool create, Status& status) override;
    std::unique_ptr<OsFile> openTemporary(const std::string& prefix, Status& status) override;
    bool exists(const std::string& path) override { return m_inner.exists(path); }
    bool isRegularFile(const std::string& path) override { return m_inner.isRegularFile(path); }
    bool isReadOnly(const std::string& path) override { return m_inner.isReadOnly(path); }
    Status makeWritable(const std::string& path) override { return m_inner.makeWritable(path); }
    Status remove(const std::string& path) override { return m_inner.remove(path); }
    Status rename(const std::string& from, const std::string& to) override;
    Status link(const std::string& from, const std::string& to) override;
    Status syncFolder(const std::string& path) override;

private:
    friend class FaultyFile;
    struct Fault {
        int remaining = 0;  // calls until the fault fires; 0 = no fault
        int error = EIO;
        bool sticky = false;
        bool firing = false;
    };

    // Counts a call of `op`; returns the errno to fail it with, or 0.
    int check(Op op);

    FileSystem& m_inner;
    std::array<Fault, static_cast<size_t>(Op::Count_)> m_faults{};
    std::array<int, static_cast<size_t>(Op::Count_)> m_calls{};
    bool m_shortReads = false;
    bool m_locksUnsupported = false;
    std::set<FaultyFile*> m_files;
};

}  // namespace rk::os
