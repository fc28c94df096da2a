#include "engine/os/faulty_file_system.h"

#include <cerrno>
#include <vector>

namespace rk::os {

// A file opened through FaultyFileSystem: forwards to the real file unless a fault fires, and
// keeps an undo log of unsynced changes for simulateCrash().
class FaultyFile final : public OsFile {
public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<OsFile> inner) : m_owner(owner), m_inner(std::move(inner)) {
        m_owner.m_files.insert(this);
    }
    ~FaultyFile() override { m_owner.m_files.erase(this); }

    int read(int64_t position, void* buffer, size_t count, size_t& done) override {
        done = 0;
        if (int e = m_owner.check(FaultyFileSystem::Op::Read))
            return e;
        if (m_owner.m_shortReads && count > 1)
            count /= 2;
        return m_inner->read(position, buffer, count, done);
    }

    int write(int64_t position, const void* buffer, size_t count) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Write))
            return e;
        remember(position, static_cast<int64_t>(count));
        return m_inner->write(position, buffer, count);
    }

    int size(int64_t& size) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Size))
            return e;
        return m_inner->size(size);
    }

    int truncate(int64_t size) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Truncate))
            return e;
        int64_t old = 0;
        if (m_inner->size(old) == 0 && size < old)
            remember(size, old - size);
        if (size > old)
            remember(old, 0);
        return m_inner->truncate(size);
    }

    int sync() override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Sync))
            return e;
        const int e = m_inner->sync();
        if (e == 0)
            m_undo.clear();
        return e;
    }

    LockResult lock(int64_t position, int64_t count, LockKind kind, int& error) override {
        if (int e = m_owner.check(FaultyFileSystem::Op::Lock)) {
            error = e;
            return (e == EAGAIN || e == EACCES) ? LockResult::Refused : LockResult::Failed;
        }
        if (m_owner.m_locksUnsupported) {
            error = ENOLCK;
            return LockResult::Unsupported;
        }
        return m_inner->lock(position, count, kind, error);
    }

    int unlock(int64_t position, int64_t count) override {
        if (m_owner.m_locksUnsupported)
            return ENOLCK;
        return m_inner->unlock(position, count);
    }

    Access access() const override { return m_inner->access(); }

    void crash() {
        for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it) {
            if (!it->bytes.empty())
                m_inner->write(it->position, it->bytes.data(), it->bytes.size());
            m_inner->truncate(it->oldSize);
        }
        m_undo.clear();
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
        if (position < undo.oldSize) {
            undo.bytes.resize(static_cast<size_t>(std::min(count, undo.oldSize - position)));
            size_t done = 0;
            m_inner->read(position, undo.bytes.data(), undo.bytes.size(), done);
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
    ++m_calls[static_cast<size_t>(op)];
    Fault& fault = m_faults[static_cast<size_t>(op)];
    if (fault.firing)
        return fault.error;
    if (fault.remaining > 0 && --fault.remaining == 0) {
        fault.firing = fault.sticky;
        return fault.error;
    }
    return 0;
}

void FaultyFileSystem::simulateCrash() {
    for (FaultyFile* file : m_files)
        file->crash();
}

std::unique_ptr<OsFile> FaultyFileSystem::open(const std::string& path, Access access, bool create, int& error) {
    auto inner = m_inner.open(path, access, create, error);
    if (!inner)
        return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(inner));
}

std::unique_ptr<OsFile> FaultyFileSystem::openTemporary(const std::string& prefix, int& error) {
    auto inner = m_inner.openTemporary(prefix, error);
    if (!inner)
        return nullptr;
    return std::make_unique<FaultyFile>(*this, std::move(inner));
}

}  // namespace rk::os
