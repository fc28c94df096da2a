/*
 * Wraps the files and calls of another file system so that tests can make chosen calls fail,
 * shorten reads, deny locks and roll files back to their last sync. Every wrapped call first asks
 * the owner's check(), which counts the call and returns an errno to fail it with, or 0. Each
 * FaultyFile registers itself with its owner while alive and logs, before each write or
 * truncation, the bytes and size it is about to change; a successful sync discards that log.
 * simulateCrash() walks the open files and replays each log backwards.
 */
#include "engine/os/faulty_file_system.h"

#include <cerrno>
#include <vector>

namespace rk::os {

// A file opened through FaultyFileSystem: forwards to the real file unless a fault fires, and
// keeps an undo log of unsynced changes for simulateCrash().
class FaultyFile final : public OsFile {
public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<OsFile> inner) : m_owner(owner), m_inner(std::move(inner)) {
        // Registration lets simulateCrash() reach this file; the destructor removes it, so a
        // closed file's unsynced changes are never undone.
        m_owner.m_files.insert(this);
    }
    ~FaultyFile() override { m_owner.m_files.erase(this); }

    Status read(int64_t position, void* buffer, size_t count, size_t& done) override {
        done = 0;
        if (int e = m_owner.check(FaultyFileSystem::Op::Read))
            return Status{e, Operation::Read};
        // Requests of two bytes or more are halved, e.g. 7 becomes 3; a one-byte request stays
        // whole so that reads still make progress.
        if (m_owner.m_shortReads && count > 1)
            count /= 2;
        return m_inner->read(position, buffer, count, done);
    }

    Status write(int64_t position, const void* buffer, size_t count) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Write))
            return Status{e, Operation::Write};
        // Logged before the write so that the undo entry holds the bytes as they were.
        remember(position, static_cast<int64_t>(count));
        return m_inner->write(position, buffer, count);
    }

    Status size(int64_t& size) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Size))
            return Status{e, Operation::Size};
        return m_inner->size(size);
    }

    Status truncate(int64_t size) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Truncate))
            return Status{e, Operation::Truncate};
        int64_t old = 0;
        // A shrink logs the bytes about to be cut off; a growth logs no bytes but the old size, so
        // a crash truncates the file back.
        if (m_inner->size(old).ok() && size < old)
            remember(size, old - size);
        if (size > old)
            remember(old, 0);
        return m_inner->truncate(size);
    }

    Status sync() override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Sync))
            return Status{e, Operation::Sync};
        const Status status = m_inner->sync();
        // Only a successful sync makes the changes permanent; after a failed sync they can still
        // be undone.
        if (status.ok())
            m_undo.clear();
        return status;
    }

    using OsFile::lock;
    LockResult lock(int64_t position, int64_t count, LockKind kind, Status& status) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Lock)) {
            status = Status{e, Operation::Lock};
            // EAGAIN and EACCES read as another holder refusing the lock; any other error reads as
            // a failure.
            return (e == EAGAIN || e == EACCES) ? LockResult::Refused : LockResult::Failed;
        }
        if (m_owner.m_locksUnsupported) {
            status = Status{ENOLCK, Operation::Lock};
            return LockResult::Unsupported;
        }
        return m_inner->lock(position, count, kind, status);
    }

    Status unlock(int64_t position, int64_t count) override {
        if (m_owner.m_locksUnsupported)
            return Status{ENOLCK, Operation::Unlock};
        return m_inner->unlock(position, count);
    }

    Access access() const override { return m_inner->access(); }

    // Puts back what the undo log holds; false when the real file refused it.
    bool crash() {
        bool restored = true;
        // Entries are replayed newest first, so a range changed twice ends with the bytes saved
        // first, its state at the last sync; each entry also truncates to the size it saw.
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
            if (!it->bytes.empty())
                restored = m_inner->write(it->position, it->bytes.data(), it->bytes.size()).ok() && restored;
            restored = m_inner->truncate(it->oldSize).ok() && restored;
        }
        m_undo.clear();
        return restored;
    }

private:
    struct Undo {
        int64_t position;
        std::vector<char> bytes;  // what the changed range held before
        int64_t oldSize;
    };

    // Records what [position, position + count) holds now, before it changes.
    void remember(int64_t position, int64_t count) {
        Undo undo{position, {}, 0};
        m_inner->size(undo.oldSize);
        // Only the part of the range inside the file is saved; e.g. old size 100, position 90 and
        // count 20 save 10 bytes, and a position at or past the end saves none.
        if (position < undo.oldSize) {
            undo.bytes.resize(static_cast<size_t>(std::min(count, undo.oldSize - position)));
            size_t done = 0;
            if (!m_inner->read(position, undo.bytes.data(), undo.bytes.size(), done).ok())
                done = 0;
            // A failed or short read keeps only the bytes that were actually read.
            undo.bytes.resize(done);
        }
        m_undo.push_back(std::move(undo));
    }

    FaultyFileSystem& m_owner;
    std::unique_ptr<OsFile> m_inner;
    std::vector<Undo> m_undo;
};

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : m_inner(inner) {}

FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::failAt(Op op, int nth, int error, bool sticky) {
    m_faults[static_cast<size_t>(op)] = Fault{nth, error, sticky, false};
}

void FaultyFileSystem::clearFaults() {
    m_faults = {};
}

int FaultyFileSystem::check(Op op) {
    // The call is counted before any fault decision, so calls() includes the failed calls.
    ++m_calls[static_cast<size_t>(op)];
    Fault& fault = m_faults[static_cast<size_t>(op)];
    if (fault.firing)
        return fault.error;
    // remaining counts down to the failing call; e.g. failAt(Read, 2) lets the next read through
    // (2 to 1) and fails the one after (1 to 0). A fault that is not sticky then stays at 0 and
    // passes every later call; a sticky one sets firing and fails them all.
    if (fault.remaining > 0 && --fault.remaining == 0) {
        fault.firing = fault.sticky;
        return fault.error;
    }
    return 0;
}

bool FaultyFileSystem::simulateCrash() {
    bool restored = true;
    for (FaultyFile* file : m_files)
        restored = file->crash() && restored;
    return restored;
}

std::unique_ptr<OsFile> FaultyFileSystem::open(const std::string& path, Access access, bool create, Status& status) {
    if (int e = check(Op::Open)) {
        status = Status{e, Operation::Open};
        return nullptr;
    }
    auto inner = m_inner.open(path, access, create, status);
    if (!inner)
        return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(inner));
}

Status FaultyFileSystem::rename(const std::string& from, const std::string& to) {
    if (int e = check(Op::Rename))
        return Status{e, Operation::Rename};
    return m_inner.rename(from, to);
}

Status FaultyFileSystem::link(const std::string& from, const std::string& to) {
    if (int e = check(Op::Link))
        return Status{e, Operation::Link};
    return m_inner.link(from, to);
}

Status FaultyFileSystem::syncFolder(const std::string& path) {
    // Folder syncs share the Sync counter and fault with file syncs.
    if (int e = check(Op::Sync))
        return Status{e, Operation::Sync};
    return m_inner.syncFolder(path);
}

std::unique_ptr<OsFile> FaultyFileSystem::openTemporary(const std::string& prefix, Status& status) {
    // No check() is made here, so Open faults and counts do not apply to temporary files, though
    // the file is still wrapped.
    auto inner = m_inner.openTemporary(prefix, status);
    if (!inner)
        return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(inner));
}

}  // namespace rk::os
