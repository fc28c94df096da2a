// LocalCursor: the edit protocol (beginEdit, post, cancel, deleteRecord), BLOB streams and
// batches.
#include <algorithm>
#include <functional>

#include "engine/base/exception.h"
#include "engine/disk/disk_table_data.h"
#include "engine/memory/temporary_table_data.h"
#include "engine/os/system.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"

namespace rk {

namespace {

bool isTemporary(TableData& table) {
    return dynamic_cast<TemporaryTableData*>(&table) != nullptr;
}

}  // namespace

// Inside a transaction every edit lock is taken as a Transaction lock, so it is released by commit
// or rollback instead of by the edit methods.
TableLockKind LocalCursor::editKind(TableLockKind outsideTransaction) const {
    return inTransaction() ? TableLockKind::Transaction : outsideTransaction;
}

// Tries the table lock with no wait of its own, one try per attempt, and releases the cursor mutex
// only while sleeping between attempts. A budget of 3 attempts and 50 ms gives at most three tries
// and two sleeps (100 ms in all); zero or negative attempts still give one try. Returns false when
// every try failed, with the cursor mutex held again.
bool LocalCursor::lockTableYielding(DiskTableData& table, TableLockKind kind, const RetryBudget& budget,
                                    std::unique_lock<std::recursive_mutex>& cursorLock) {
    const int attempts = std::max(budget.attempts, 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            // Other threads of the process may be holding what this one waits for.
            cursorLock.unlock();
            os::sleepMs(budget.sleepMs);
            cursorLock.lock();
        }
        if (table.lockTable(sessionId(), kind, 0, 1))
            return true;
    }
    return false;
}

// Record lock first, then table lock; each flag is cleared before its unlock, so an unlock that
// throws does not leave a flag claiming a lock. Without a disk table there are no locks to
// release, only flags to clear.
void LocalCursor::releaseEditLocks() {
    DiskTableData* disk = diskTable();
    if (disk == nullptr) {
        m_recordLocked = false;
        m_editTableLocked = false;
        return;
    }
    if (m_recordLocked) {
        m_recordLocked = false;
        disk->unlockRecord(sessionId());
    }
    if (m_editTableLocked) {
        m_editTableLocked = false;
        // A transaction's lock stays until its commit or rollback.
        if (m_editTableKind == TableLockKind::Edit)
            disk->unlockTable(sessionId(), TableLockKind::Edit, true);
    }
}

// Reads the record at the current position into into, and not into the caller's buffer, by
// pointing the state's buffer at into for the duration of the read. into gets at least
// m_recordSize bytes even if the caller's buffer is shorter. Bof and eof are cleared for the read.
// On Found the position and bof/eof stay as getRecord left them; on any other result, or an
// exception, they are put back.
NavigationResult LocalCursor::rereadInto(std::vector<uint8_t>& into) {
    const size_t size = std::max(m_state.recordBuffer.size(), static_cast<size_t>(m_recordSize));
    into.assign(size, 0);
    const std::span<uint8_t> caller = m_state.recordBuffer;
    const RecordId position = m_state.position;
    const bool bof = m_state.bof;
    const bool eof = m_state.eof;
    m_state.recordBuffer = into;
    m_state.bof = m_state.eof = false;
    NavigationResult result = NavigationResult::NotFound;
    try {
        result = m_table->getRecord(*this, NavigationDirection::Current);
    } catch (...) {
        m_state.recordBuffer = caller;
        m_state.position = position;
        m_state.bof = bof;
        m_state.eof = eof;
        throw;
    }
    m_state.recordBuffer = caller;
    if (result != NavigationResult::Found) {
        m_state.position = position;
        m_state.bof = bof;
        m_state.eof = eof;
    }
    return result;
}

// Compares the two memory records only after both are converted to the disk layout, each into its
// own buffer of diskRecordSize bytes, so equality means equal stored bytes.
bool LocalCursor::storedFormsEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
    const RecordFormat& records = format();
    const size_t size = static_cast<size_t>(records.diskRecordSize());
    std::vector<uint8_t> first(size);
    std::vector<uint8_t> second(size);
    records.memoryToDisk(a, first);
    records.memoryToDisk(b, second);
    return first == second;
}

// --- Editing ------------------------------------------------------------------------------------

void LocalCursor::beginEdit() {
    // Result code, message and error are reset on every call, so a caller reads only the outcome
    // of this call.
    m_resultCode = EditResult::Ok;
    m_resultMessage.clear();
    m_resultError = nullptr;
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    if (isTemporary(table)) {
        m_resultCode = EditResult::TemporaryEdit;
        return;
    }
    // An empty buffer cannot be snapshotted or compared, so it is an error and not a result code.
    if (m_state.recordBuffer.empty())
        throw Exception(error::kReadNoRecordBuffer);
    // Locks left by an earlier beginEdit are released first, so a second beginEdit does not stack
    // locks.
    releaseEditLocks();
    m_editOriginal.assign(m_state.recordBuffer.begin(), m_state.recordBuffer.end());
    // Without shared locks the snapshot is all an edit needs; the locks and the reread below are
    // skipped.
    if (!sharesLocks())
        return;
    DiskTableData& disk = *diskTable();
    const TableLockKind kind = editKind(TableLockKind::Edit);
    if (!disk.lockTable(sessionId(), kind, m_budgets.editTable.sleepMs, std::max(m_budgets.editTable.attempts, 1))) {
        m_resultCode = EditResult::TableLocked;
        m_editOriginal.clear();
        return;
    }
    m_editTableLocked = true;
    m_editTableKind = kind;
    // From here every failure, thrown or reported, releases the locks taken and drops the
    // snapshot, so beginEdit either succeeds with both locks held or leaves none of them.
    try {
        if (!disk.lockRecord(sessionId(), m_state.position, m_budgets.record.sleepMs,
                             std::max(m_budgets.record.attempts, 1))) {
            m_resultCode = EditResult::RecordLocked;
        } else {
            m_recordLocked = true;
            std::vector<uint8_t> stored;
            // The stored record is compared with the buffer the caller holds; a missing record
            // gives UpdateRecordGone and a different one RecordChanged.
            if (rereadInto(stored) != NavigationResult::Found)
                m_resultCode = EditResult::UpdateRecordGone;
            else if (!format().recordsEqual(stored, m_state.recordBuffer))
                m_resultCode = EditResult::RecordChanged;
            // Handed the reread copy whichever result the compare gave.
            table.beforeWrite(stored);
        }
    } catch (...) {
        releaseEditLocks();
        m_editOriginal.clear();
        throw;
    }
    if (m_resultCode != EditResult::Ok) {
        releaseEditLocks();
        m_editOriginal.clear();
    }
}

void LocalCursor::post(bool inserting) {
    m_resultCode = EditResult::Ok;
    m_resultMessage.clear();
    m_resultError = nullptr;
    TableData& table = openTable(error::kReadNoRecordManager);
    std::unique_lock<std::recursive_mutex> cursorLock(table.lock());
    const std::span<uint8_t> record = m_state.recordBuffer;
    // The buffer must hold at least a full memory record; a shorter one is an error and not a
    // result code.
    if (record.size() < static_cast<size_t>(table.fieldDefs().memoryRecordSize()))
        throw Exception(error::kReadNoRecordBuffer);
    DiskTableData* disk = diskTable();
    const bool shared = sharesLocks();
    const bool temporary = isTemporary(table);
    // The post's table lock is a Write lock, or a Transaction lock inside a transaction, tried
    // with the cursor mutex yielded between attempts.
    if (shared && !lockTableYielding(*disk, editKind(TableLockKind::Write), m_budgets.postTable, cursorLock)) {
        m_resultCode = EditResult::TableLocked;
        return;
    }
    // Runs on every way out once the table lock is held. After a failed check the beginEdit locks
    // stay, so a later post or cancel still finds them; an insert has no beginEdit locks to
    // release. Outside a transaction the Write lock is dropped as well.
    const auto releaseLocks = [&] {
        if (!shared)
            return;
        if (!inserting && m_resultCode != EditResult::CheckFailed)
            releaseEditLocks();
        if (!inTransaction())
            disk->unlockTable(sessionId(), TableLockKind::Write, true);
    };
    try {
        // The record as read before editing: the caller's, else the one beginEdit() found.
        std::span<const uint8_t> old = m_state.oldRecord;
        if (old.empty() && !m_editOriginal.empty())
            old = m_editOriginal;
        std::vector<uint8_t> stored;
        // The checks, on the caller's record; a failure leaves it as the caller had it.
        const std::vector<uint8_t> before(record.begin(), record.end());
        try {
            if (inserting) {
                // In a multi-user database the newest stored state is loaded before an autoinc
                // value is taken.
                if (disk != nullptr && disk->database().multiUser())
                    disk->loadMostUpdated(sessionId());
                table.fieldManager().applyAutoinc(sequences(), record);
            }
            // Records of a temporary table skip the constraint check.
            if (!temporary) {
                std::span<const uint8_t> original = old;
                if (!inserting && original.empty()) {
                    // Without a record read before editing, the stored one is the original.
                    m_state.position = bookmarkOf(record);
                    if (rereadInto(stored) == NavigationResult::Found)
                        original = stored;
                }
                table.constraintManager().checkRecord(table.indexManager(), sessionId(), record, true, inserting,
                                                      original);
            }
        } catch (const std::exception& failure) {
            std::copy(before.begin(), before.end(), record.begin());
            m_resultCode = EditResult::CheckFailed;
            m_resultMessage = failure.what();
            m_resultError = std::current_exception();
        }
        if (m_resultCode == EditResult::Ok) {
            // Writing BLOB streams are closed first, so their content is copied into the record
            // before it is stored.
            closeBlobs(true);
            if (inserting) {
                if (table.insertRecord(*this)) {
                    // After a successful insert the buffer is given its new bookmark and, when the
                    // buffer extends past it, the byte right after the stored bookmark is set to
                    // 3.
                    storeBookmark(record);
                    const size_t flag = static_cast<size_t>(bookmarkOffset()) + RecordId::kStoredSize;
                    if (record.size() > flag)
                        record[flag] = 3;
                    m_editOriginal.clear();
                } else {
                    m_resultCode = EditResult::InsertRefused;
                }
            } else {
                // The update reads the stored record again at the buffer's bookmark and refuses
                // when it is gone or differs from the record read before editing. With no such
                // record, the stored record itself is the base.
                m_state.position = bookmarkOf(record);
                const NavigationResult read = rereadInto(stored);
                if (read != NavigationResult::Found) {
                    m_resultCode = EditResult::UpdateRecordGone;
                } else if (!old.empty() && !format().recordsEqual(stored, old)) {
                    m_resultCode = EditResult::RecordChanged;
                } else if (table.updateRecord(*this)) {
                    m_editOriginal.clear();
                } else {
                    m_resultCode = EditResult::UpdateRefused;
                }
            }
        }
        // Only non-empty when a reread took place.
        if (!stored.empty())
            table.beforeWrite(stored);
    } catch (...) {
        abandonFailedWrite(table, releaseLocks);
        throw;
    }
    releaseLocks();
}

void LocalCursor::abandonFailedWrite(TableData& table, const std::function<void()>& releaseLocks) noexcept {
    // A write that failed half-way leaves nothing of itself outside a transaction or batch; the
    // first failure is the one the caller reports, so later ones are dropped.
    try {
        // Changes are cancelled only outside a transaction and outside a batch, so those keep what
        // they already wrote until their own commit or rollback.
        if (!inTransaction() && !m_state.batchMode)
            table.cancelChanges(sessionId(), false);
    } catch (...) {
    }
    try {
        releaseLocks();
    } catch (...) {
    }
}

void LocalCursor::cancel(bool inserting) {
    m_resultCode = EditResult::Ok;
    m_resultMessage.clear();
    m_resultError = nullptr;
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    closeBlobs(true);
    // Values loaded or written for the record are dropped, so the buffer names the stored ones.
    if (m_state.recordBuffer.size() >= static_cast<size_t>(table.fieldDefs().memoryRecordSize()))
        table.beforeWrite(m_state.recordBuffer);
    // An insert holds no beginEdit locks, and without shared locks there are none.
    if (!inserting && sharesLocks())
        releaseEditLocks();
    m_editOriginal.clear();
}

void LocalCursor::deleteRecord() {
    m_resultCode = EditResult::Ok;
    m_resultMessage.clear();
    m_resultError = nullptr;
    TableData& table = openTable(error::kReadNoRecordManager);
    std::unique_lock<std::recursive_mutex> cursorLock(table.lock());
    const std::span<uint8_t> record = m_state.recordBuffer;
    if (record.size() < static_cast<size_t>(table.fieldDefs().memoryRecordSize()))
        throw Exception(error::kReadNoRecordBuffer);
    DiskTableData* disk = diskTable();
    const bool shared = sharesLocks();
    // Write, or Transaction inside a transaction; this kind is used for the table lock and for
    // every unlock below.
    const TableLockKind kind = editKind(TableLockKind::Write);
    const RecordId target = bookmarkOf(record);
    if (shared) {
        if (!lockTableYielding(*disk, kind, m_budgets.deleteTable, cursorLock)) {
            m_resultCode = EditResult::TableLocked;
            return;
        }
        // A record lock of an edit of this session gives way to the delete's.
        releaseEditLocks();
        // If the record lock fails or throws, the table lock is dropped before returning or
        // rethrowing, so a refused delete leaves no lock behind.
        bool locked = false;
        try {
            locked =
                disk->lockRecord(sessionId(), target, m_budgets.record.sleepMs, std::max(m_budgets.record.attempts, 1));
        } catch (...) {
            disk->unlockTable(sessionId(), kind, true);
            throw;
        }
        if (!locked) {
            disk->unlockTable(sessionId(), kind, true);
            m_resultCode = EditResult::RecordLocked;
            return;
        }
    }
    // Record lock first, then table lock, which stays held inside a transaction.
    const auto releaseLocks = [&] {
        if (!shared)
            return;
        disk->unlockRecord(sessionId());
        if (!inTransaction())
            disk->unlockTable(sessionId(), kind, true);
    };
    try {
        // Temporary tables report TemporaryDelete and nothing is deleted.
        if (isTemporary(table)) {
            m_resultCode = EditResult::TemporaryDelete;
        } else {
            m_state.position = target;
            std::vector<uint8_t> stored;
            // The stored record must still exist and match the caller's buffer in its disk form,
            // else the delete is refused with DeleteRecordGone or DeleteRecordChanged.
            if (rereadInto(stored) != NavigationResult::Found)
                m_resultCode = EditResult::DeleteRecordGone;
            else if (!storedFormsEqual(stored, record))
                m_resultCode = EditResult::DeleteRecordChanged;
            else if (!table.deleteRecord(*this))
                m_resultCode = EditResult::DeleteRefused;
            table.beforeWrite(stored);
        }
    } catch (...) {
        abandonFailedWrite(table, releaseLocks);
        throw;
    }
    releaseLocks();
}

// Runs the same check as post, on the buffer as it is, with false where post passes true, and the
// same fallback to the beginEdit snapshot as the original. Locks, result codes and the buffer are
// left as they were.
bool LocalCursor::checkConstraints(bool inserting) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    std::span<const uint8_t> old = m_state.oldRecord;
    if (old.empty() && !m_editOriginal.empty())
        old = m_editOriginal;
    return table.constraintManager().checkRecord(table.indexManager(), sessionId(), m_state.recordBuffer, false,
                                                 inserting, old);
}

int64_t LocalCursor::getLastAutoincValue(int32_t fieldNo) {
    TableData& table = openTable(error::kReadNoRecordManager);
    Guard guard(table.lock());
    return table.getLastAutoincValue(fieldNo, sequences());
}

// --- BLOBs ----------------------------------------------------------------------------------------

LocalBlobStream* LocalCursor::openBlob(bool inserting, bool editing, int32_t fieldNo, BlobStreamMode mode,
                                       bool browsing) {
    TableData& table = openTable(error::kOpenBlobNoTable);
    Guard guard(table.lock());
    // Opened under the table mutex; sourceOf maps fieldNo to the source field, rejecting an
    // invalid one. A field may have any number of reading streams but only one writing stream; a
    // second non-Read open of it throws.
    const auto openStream = [&]() -> LocalBlobStream* {
        const int32_t field = sourceOf(fieldNo, error::kOpenBlobFieldNoInvalid);
        if (mode != BlobStreamMode::Read) {
            for (const auto& open : m_openBlobs) {
                if (open->fieldNo() == field && open->writes())
                    throw Exception(error::kBlobFieldAlreadyOpen, field, m_tableFields[field].name());
            }
        }
        auto stream = std::make_unique<LocalBlobStream>(field, mode, table.openBlobStream(*this, mode, field));
        m_openBlobs.push_back(std::move(stream));
        return m_openBlobs.back().get();
    };
    DiskTableData* disk = diskTable();
    // Without a disk table, or outside a multi-user database, no lock is taken.
    if (disk == nullptr || !disk->database().multiUser())
        return openStream();
    const RetryBudget& budget = m_budgets.blobRead;
    // In a multi-user database the stream is opened under a Read table lock; returns nullptr when
    // it cannot be had within the blobRead budget.
    if (!disk->lockTable(sessionId(), TableLockKind::Read, budget.sleepMs, std::max(budget.attempts, 1)))
        return nullptr;
    LocalBlobStream* stream = nullptr;
    try {
        bool readable = true;
        // Only when browsing with no stream open yet; the position is saved and restored around
        // the reread, and a record that is gone opens no stream.
        if (browsing && !inserting && !editing && m_openBlobs.empty()) {
            // A browsed record is read again, so the stream shows the latest stored value.
            const SavedPosition saved = saveRecordPosition();
            m_state.bof = m_state.eof = false;
            readable = table.getRecord(*this, NavigationDirection::Current) == NavigationResult::Found;
            restoreRecordPosition(saved);
            if (readable)
                storeBookmark(m_state.recordBuffer);
        }
        if (readable)
            stream = openStream();
    } catch (...) {
        disk->unlockTable(sessionId(), TableLockKind::Read, true);
        throw;
    }
    // The Read lock covers only the opening; the stream stays open after it is released.
    disk->unlockTable(sessionId(), TableLockKind::Read, true);
    return stream;
}

void LocalCursor::closeStream(size_t index) {
    // An index out of range or an empty slot throws.
    if (index >= m_openBlobs.size() || !m_openBlobs[index])
        throw Exception(error::kCloseBlobsNoEntry);
    LocalBlobStream& stream = *m_openBlobs[index];
    const int32_t field = stream.fieldNo();
    const std::span<uint8_t> record = m_state.recordBuffer;
    const bool hasRecord = record.size() >= static_cast<size_t>(m_table->fieldDefs().memoryRecordSize());
    // A failure while copying or releasing is kept until the stream is removed from the list and
    // its owner told, then rethrown, so a failing stream never stays open.
    std::exception_ptr failure;
    try {
        // A stream that starts empty always gives the field its content; one that starts with
        // the value does so only when it was changed.
        if (hasRecord && (stream.mode() == BlobStreamMode::Write ||
                          (stream.mode() == BlobStreamMode::ReadWrite && stream.modified())))
            m_table->readBlob(record, field, stream.stream());
        else if (hasRecord && diskTable() != nullptr && !stream.modified())
            m_table->releaseBlobField(record, field);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_ptr<LocalBlobStream> closed = std::move(m_openBlobs[index]);
    m_openBlobs.erase(m_openBlobs.begin() + static_cast<std::ptrdiff_t>(index));
    if (closed->owner() != nullptr)
        closed->owner()->blobStreamClosed(*closed);
    if (failure)
        std::rethrow_exception(failure);
}

void LocalCursor::closeBlob(int32_t fieldNo) {
    TableData& table = openTable(error::kCloseBlobNoTable);
    Guard guard(table.lock());
    const int32_t field = sourceOf(fieldNo, error::kCloseBlobFieldNoInvalid);
    // The index advances only past streams of other fields, since closeStream erases the entry at
    // i and the next one moves into its place.
    for (size_t i = 0; i < m_openBlobs.size();) {
        if (m_openBlobs[i] && m_openBlobs[i]->fieldNo() == field)
            closeStream(i);
        else
            ++i;
    }
}

void LocalCursor::closeBlobs(bool onlyWriters) {
    // With no open stream no table is needed, so the early return keeps openTable from throwing.
    if (m_openBlobs.empty())
        return;
    TableData& table = openTable(error::kCloseBlobNoTable);
    Guard guard(table.lock());
    for (size_t i = 0; i < m_openBlobs.size();) {
        // With onlyWriters, reading streams are stepped over; every other entry, an empty slot
        // included, goes to closeStream.
        if (onlyWriters && m_openBlobs[i] && !m_openBlobs[i]->writes())
            ++i;
        else
            closeStream(i);
    }
}

// --- Batches --------------------------------------------------------------------------------------

void LocalCursor::beginBatch() {
    // Inside a transaction the transaction already holds the changes, so no batch starts.
    if (!inTransaction())
        m_state.batchMode = true;
}

void LocalCursor::commitBatch() {
    // Outside batch mode, or inside a transaction, both commitBatch and rollbackBatch do nothing.
    if (inTransaction() || !m_state.batchMode)
        return;
    // Only a disk table has changes to apply; the batch flag is cleared whether or not any were
    // applied.
    if (m_table != nullptr && diskTable() != nullptr) {
        Guard guard(m_table->lock());
        m_table->applyChanges(sessionId(), false);
    }
    m_state.batchMode = false;
}

void LocalCursor::rollbackBatch() {
    if (inTransaction() || !m_state.batchMode)
        return;
    // Cancels the session's changes held since beginBatch, then leaves batch mode whether or not a
    // disk table was there.
    if (m_table != nullptr && diskTable() != nullptr) {
        Guard guard(m_table->lock());
        m_table->cancelChanges(sessionId(), false);
    }
    m_state.batchMode = false;
}

}  // namespace rk
