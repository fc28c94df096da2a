// ActiveSessionsFile: the session slots of a database shared by several processes.
//
// A direct internal file (page type ActiveSessionList) of one content byte per slot; nobody reads
// or writes the bytes, they are lock points. Content byte s belongs to session number s.
//
// Protocol and invariants:
// - A multi-user session holds its slot byte locked from connectSession() to disconnectSession();
//   the operating system releases it when the process ends, however it ends, so a slot is free
//   exactly when no live session holds it. A session's number is its slot.
// - Every change of the slot bytes is made while holding the file's mutex (the first byte of its
//   first page), taken with the page manager's retry budget (4500 tries 20 ms apart by default);
//   so two processes never claim the same slot, and lockAllSlots() sees the slots all at once.
// - A single-user opener claims every slot with lockAllSlots(): multi-user openers then find no
//   free slot (20094), and a second single-user opener gets false and works read-only.
// - Two sessions of one process exclude each other as two processes do: a byte this process has
//   locked cannot be locked again through the same file (database_file.h).
// - The slot count is fixed when the database is created; on open it is the smaller of the stored
//   size and what the file's pages hold, so a damaged size never reaches past the chain.
#pragma once

#include <cstdint>

#include "engine/storage/direct_internal_file.h"

namespace rk {

// Does not own the disk page manager, which must outlive it. Not thread-safe: the database object
// calls it under its own lock.
class ActiveSessionsFile {
public:
    explicit ActiveSessionsFile(DiskPageManager& manager);

    // A new file of `maxConnections` slots, made in the system session (which the caller commits);
    // returns its start page. This object stays as it was (closed).
    PageNo createFile(int32_t maxConnections);
    // Opens the file at `startPageNo` (committed); throws the internal file's errors.
    void open(PageNo startPageNo);
    bool isOpen() const { return m_file.isOpen(); }
    PageNo startPageNo() const { return m_file.startPageNo(); }
    int32_t slotCount() const { return m_slotCount; }

    // Claims the lowest free slot and returns its number. A database not opened for several users
    // has one session number, 0, and claims nothing. Throws 30615 when the file's mutex cannot be
    // had, 20094 when every slot is taken, 20093 when the mutex will not unlock.
    int32_t connectSession();
    // Frees slot `sessionNumber` (nothing in a database not opened for several users). Throws
    // 30615, 20095 when the slot byte will not unlock, 20096 when the mutex will not.
    void disconnectSession(int32_t sessionNumber);
    // Claims every slot when nobody holds any; false (and nothing claimed) otherwise. Throws 30615,
    // 20240.
    [[nodiscard]] bool lockAllSlots();
    // Frees every slot claimed by lockAllSlots(). Throws 30615, 20241.
    void unlockAllSlots();

    // The slots held by a live session, of any process (this one's included). For tools.
    int32_t countActiveSlots();

    const DirectInternalFile& file() const { return m_file; }

private:
    // Runs `body` holding the mutex; `unlockError` is thrown when the mutex will not unlock after a
    // `body` that returned normally.
    template <typename Body>
    auto underMutex(const ErrorDef& unlockError, Body&& body);

    DiskPageManager& m_manager;
    DirectInternalFile m_file;
    int32_t m_slotCount = 0;
};

}  // namespace rk
