/*
 * Holds a table's fixed-size records in memory and returns them by slot or number, with insert,
 * update, delete and cursor-style navigation through getRecord(). MemoryRecordManager keeps
 * records in a growing block with a bit per slot marking the used ones, and the lowest and highest
 * used slot bound every lookup. TemporaryRecordManager only appends: the first m_maxMemoryRecords
 * records go to a memory block and later ones go through a buffer of m_bufferRecords records into
 * a temporary file. A record's number (0-based) is split across the two parts of its RecordId.
 * Both managers count every change in m_changeCount.
 */
#include "engine/memory/memory_record_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exception.h"

namespace rk {

// ---- MemoryRecordManager ----

MemoryRecordManager::MemoryRecordManager(int32_t recordSize, int32_t growBy)
    : m_recordSize(recordSize), m_growBy(std::max(growBy, 1)) {
    // Checked after the initialiser list has run; a growBy below 1 is raised to 1.
    if (recordSize <= 0)
        throw Exception(error::kMemoryRecordSizeZero);
}

// Drops all storage and resets every bound; the slot bits are dense again, so numbers map straight
// to slots.
void MemoryRecordManager::emptyTable(int32_t) {
    m_records = MemoryBlock();
    m_used = BitsArray();
    m_capacity = 0;
    m_recordCount = 0;
    m_minSlot = 0;
    m_maxSlot = 0;
    m_dense = true;
    ++m_changeCount;
}

bool MemoryRecordManager::insertRecord(int32_t, std::span<const uint8_t> record, RecordId& id) {
    if (record.size() < static_cast<size_t>(m_recordSize))
        return false;
    // New records always go after the highest used slot, so slots freed by deletes are not reused
    // until the table is empty, when the next record starts again at slot 0.
    const int32_t slot = m_recordCount == 0 ? 0 : m_maxSlot + 1;
    if (slot >= m_capacity) {
        // Refuses to grow past INT32_MAX slots rather than overflow the capacity.
        if (m_capacity > INT32_MAX - m_growBy)
            return false;
        const int32_t capacity = m_capacity + m_growBy;
        try {
            // The byte size is computed in 64 bits; a failed resize returns false before the slot
            // bits or capacity change, so the manager is unchanged.
            m_records.resize(int64_t{capacity} * m_recordSize);
        } catch (const Exception&) {
            return false;
        }
        m_used.resize(capacity);
        m_capacity = capacity;
    }
    std::memcpy(slotData(slot), record.data(), static_cast<size_t>(m_recordSize));
    m_used.put(slot, true);
    // With no records before this one, the new slot becomes both bounds.
    m_minSlot = m_recordCount == 0 ? slot : std::min(m_minSlot, slot);
    m_maxSlot = m_recordCount == 0 ? slot : std::max(m_maxSlot, slot);
    ++m_recordCount;
    ++m_changeCount;
    id = RecordId{slot, 0};
    return true;
}

bool MemoryRecordManager::updateRecord(int32_t, std::span<const uint8_t> record, const RecordId& id) {
    const int32_t slot = id.pageNo;
    // The bound checks come before inUse() so a slot outside the used range is never looked up.
    if (slot < m_minSlot || slot > m_maxSlot || !inUse(slot) || record.size() < static_cast<size_t>(m_recordSize))
        return false;
    std::memcpy(slotData(slot), record.data(), static_cast<size_t>(m_recordSize));
    ++m_changeCount;
    return true;
}

bool MemoryRecordManager::deleteRecord(int32_t, RecordId& id) {
    const int32_t slot = id.pageNo;
    if (m_recordCount == 0 || slot < m_minSlot || slot > m_maxSlot || !inUse(slot))
        return false;
    m_used.put(slot, false);
    --m_recordCount;
    if (m_recordCount > 0) {
        // A delete at either bound moves that bound to the nearest used slot inward; with records
        // left there is always one.
        if (slot == m_minSlot)
            m_minSlot = m_used.findNext(slot + 1);
        if (slot == m_maxSlot) {
            m_maxSlot = m_used.findPrior(slot - 1);
            // When the last slot is deleted, the caller's id is moved to the new highest used
            // slot.
            id = RecordId{m_maxSlot, 0};
        }
    } else {
        m_minSlot = 0;
        m_maxSlot = 0;
    }
    // After any delete the slots are no longer dense, and numbering goes through the slot bits
    // until emptyTable().
    m_dense = false;
    ++m_changeCount;
    return true;
}

// Sets the id and Found before copying; an empty buffer only positions, and a short one throws
// with the request already marked Found.
void MemoryRecordManager::copyOut(int32_t slot, NavigationRequest& request) {
    request.recordId = RecordId{slot, 0};
    request.result = NavigationResult::Found;
    request.goFirst = false;
    request.goLast = false;
    if (request.buffer.empty())
        return;
    if (request.buffer.size() < static_cast<size_t>(m_recordSize))
        throw Exception(error::kMemoryRecordCopyFailed);
    std::memcpy(request.buffer.data(), slotData(slot), static_cast<size_t>(m_recordSize));
}

void MemoryRecordManager::getRecord(int32_t, NavigationRequest& request) {
    using D = NavigationDirection;
    using R = NavigationResult;
    if (m_recordCount == 0) {
        request.result = R::AfterLast;
        return;
    }
    // goFirst is answered only by reading forward (the lowest used slot); Prior gives BeforeFirst
    // and Current gives NotFound. goLast mirrors this with Prior and the highest slot.
    if (request.goFirst) {
        if (request.direction == D::Next)
            copyOut(m_minSlot, request);
        else
            request.result = request.direction == D::Prior ? R::BeforeFirst : R::NotFound;
        return;
    }
    if (request.goLast) {
        if (request.direction == D::Prior)
            copyOut(m_maxSlot, request);
        else
            request.result = request.direction == D::Next ? R::AfterLast : R::NotFound;
        return;
    }
    const int32_t slot = request.recordId.pageNo;
    switch (request.direction) {
        case D::Current:
            if (slot >= m_minSlot && slot <= m_maxSlot && inUse(slot))
                copyOut(slot, request);
            else
                request.result = R::NotFound;
            return;
        case D::Next: {
            // Starting at max(slot + 1, 0) lets a negative id begin from slot 0; a slot at or past
            // the last capacity slot has nothing after it.
            const int32_t next = slot >= m_capacity - 1 ? -1 : m_used.findNext(std::max(slot + 1, 0));
            if (next >= 0 && next <= m_maxSlot)
                copyOut(next, request);
            else
                request.result = R::AfterLast;
            return;
        }
        case D::Prior: {
            // The search start is clamped to the last capacity slot, so an id past the end reads
            // back from the top.
            const int32_t prior = slot < 1 ? -1 : m_used.findPrior(std::min(slot - 1, m_capacity - 1));
            if (prior >= 0 && prior >= m_minSlot)
                copyOut(prior, request);
            else
                request.result = R::BeforeFirst;
            return;
        }
    }
}

// Gives the 1-based position of a slot among the records: slot + 1 while dense, else the slot's
// rank in the used-slot bits plus 1. Slots outside the capacity give -1.
int64_t MemoryRecordManager::numberOfSlot(int32_t slot) const {
    if (slot < 0 || slot >= m_capacity)
        return -1;
    if (m_dense)
        return int64_t{slot} + 1;
    return m_used.rankOf(slot) + 1;
}

// The inverse of numberOfSlot(): number 3 is slot 2 while dense, else the slot of the third used
// bit; numbers outside 1..recordCount give -1.
int32_t MemoryRecordManager::slotOfNumber(int64_t number) const {
    if (number < 1 || number > m_recordCount)
        return -1;
    if (m_dense)
        return static_cast<int32_t>(number - 1);
    return m_used.nthSetBit(static_cast<int32_t>(number - 1));
}

int64_t MemoryRecordManager::approxRecordNo(int32_t, const RecordId& id) {
    const int32_t slot = id.pageNo;
    if (m_recordCount == 0 || slot < m_minSlot || slot > m_maxSlot)
        return -1;
    if (m_recordCount == 1)
        return 1;
    // The result is clamped into 1..recordCount; a slot inside the bounds but not in use still
    // gets a number.
    return std::clamp<int64_t>(numberOfSlot(slot), 1, m_recordCount);
}

// ---- TemporaryRecordManager ----

TemporaryRecordManager::TemporaryRecordManager(int32_t recordSize, bool disableTempFiles, int64_t maxMemoryRecords,
                                               int32_t bufferRecords, int32_t growBy, os::FileSystem& fileSystem)
    : m_recordSize(recordSize),
      m_disableTempFiles(disableTempFiles),
      m_maxMemoryRecords(maxMemoryRecords),
      m_bufferRecords(std::max(bufferRecords, 1)),
      m_growBy(std::max(growBy, 1)),
      m_fileSystem(fileSystem) {
    if (recordSize <= 0)
        throw Exception(error::kTemporaryRecordSizeZero);
    // A negative limit means a tenth of the available memory: with 100,000,000 bytes free and
    // 100-byte records, 100,000 records stay in memory.
    if (m_maxMemoryRecords < 0)
        m_maxMemoryRecords = MemoryManager::instance().availableMemory() / 10 / recordSize;
}

// The low 32 bits of the number go into pageNo and the next 16 into itemNo: number 0x100000005
// gives pageNo 5, itemNo 1. numberOfId() rebuilds it, and compareRecordIds() orders ids by that
// number, which is insertion order.
RecordId TemporaryRecordManager::idOfNumber(int64_t number) {
    return RecordId{static_cast<PageNo>(static_cast<uint32_t>(number & 0xFFFFFFFF)),
                    static_cast<uint16_t>((number >> 32) & 0xFFFF)};
}

int64_t TemporaryRecordManager::numberOfId(const RecordId& id) {
    return static_cast<int64_t>(static_cast<uint32_t>(id.pageNo)) | (int64_t{id.itemNo} << 32);
}

int TemporaryRecordManager::compareRecordIds(const RecordId& a, const RecordId& b) const {
    const int64_t x = numberOfId(a), y = numberOfId(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The temporary file is created on first use, so tables that stay within memory never make one.
FileStream& TemporaryRecordManager::file() {
    if (!m_file)
        m_file = FileStream::temporary("RKD", m_fileSystem);
    return *m_file;
}

void TemporaryRecordManager::emptyTable(int32_t) {
    m_recordCount = 0;
    m_pendingCount = 0;
    m_memoryCount = 0;
    m_memoryCapacity = 0;
    m_memory = MemoryBlock();
    m_pending = MemoryBlock();
    // Resetting the stream releases the temporary file with the table's contents.
    m_file.reset();
    ++m_changeCount;
}

void TemporaryRecordManager::flushPending() {
    if (m_pendingCount == 0)
        return;
    if (m_pendingCount > m_bufferRecords)
        throw Exception(error::kTemporaryPendingCount, m_pendingCount, m_bufferRecords);
    FileStream& stream = file();
    // The file holds the records numbered from m_maxMemoryRecords on, so the buffer's first record
    // sits at its number less that limit: with a limit of 100, 150 records and 10 pending, the
    // write starts at record 40 of the file.
    const int64_t position = (m_recordCount - m_maxMemoryRecords - m_pendingCount) * m_recordSize;
    if (stream.seek(position, Stream::Origin::Begin) != position)
        throw Exception(error::kTemporaryRecordsWriteSeek, position, stream.position(), stream.size());
    const int64_t bytes = int64_t{m_pendingCount} * m_recordSize;
    if (stream.write(m_pending.data(), bytes) != bytes)
        throw Exception(error::kTemporaryRecordsWrite);
    m_pendingCount = 0;
}

bool TemporaryRecordManager::insertRecord(int32_t, std::span<const uint8_t> record, RecordId& id) {
    if (record.size() < static_cast<size_t>(m_recordSize))
        return false;
    // Records go to memory while the count is below the limit, so the first m_maxMemoryRecords
    // records are always the ones in memory; with temp files disabled all of them are.
    const bool toMemory = m_disableTempFiles || m_recordCount < m_maxMemoryRecords;
    try {
        if (toMemory) {
            if (m_memoryCount == m_memoryCapacity) {
                // At least GrowBy records more, and half again what is held: growing by a fixed
                // step would copy the array once per step, a quadratic cost for large results.
                int64_t capacity = m_memoryCapacity + std::max<int64_t>(m_growBy, m_memoryCapacity / 2);
                if (!m_disableTempFiles)
                    capacity = std::min(capacity, m_maxMemoryRecords);
                m_memory.resize(capacity * m_recordSize);
                m_memoryCapacity = capacity;
            }
            std::memcpy(m_memory.data() + m_memoryCount * m_recordSize, record.data(),
                        static_cast<size_t>(m_recordSize));
            ++m_memoryCount;
        } else {
            // Records go to the file through the buffer, written out when it is full.
            if (!m_pending)
                m_pending = MemoryBlock(int64_t{m_bufferRecords} * m_recordSize, false);
            // A full buffer is written out before the next record is added, so the buffer never
            // holds more than m_bufferRecords.
            if (m_pendingCount == m_bufferRecords)
                flushPending();
            std::memcpy(m_pending.data() + int64_t{m_pendingCount} * m_recordSize, record.data(),
                        static_cast<size_t>(m_recordSize));
            ++m_pendingCount;
        }
    } catch (const Exception&) {
        // On a failed resize or write the counts are unchanged and no id is given.
        return false;
    }
    id = idOfNumber(m_recordCount);
    ++m_recordCount;
    ++m_changeCount;
    return true;
}

void TemporaryRecordManager::readRecord(int64_t number, std::span<uint8_t> buffer) {
    try {
        if (number < 0 || number >= m_recordCount || buffer.size() < static_cast<size_t>(m_recordSize))
            throw Exception(error::kTemporaryRecordReadFailed);
        // The same split as insertRecord(): numbers below the limit are in memory, the rest in the
        // file at (number - limit) records.
        if (m_disableTempFiles || number < m_maxMemoryRecords) {
            std::memcpy(buffer.data(), m_memory.data() + number * m_recordSize, static_cast<size_t>(m_recordSize));
            return;
        }
        // A record still in the buffer: everything in the file first.
        flushPending();
        FileStream& stream = file();
        const int64_t position = (number - m_maxMemoryRecords) * m_recordSize;
        if (stream.seek(position, Stream::Origin::Begin) != position)
            throw Exception(error::kTemporaryRecordsReadSeek, position, stream.position(), stream.size());
        stream.readExact(buffer.data(), m_recordSize, error::kTemporaryRecordsRead);
    } catch (const Exception& e) {
        if (e.code() == error::kTemporaryRecordReadFailed.code)
            throw;
        // Every other failure is reported as a read failure, so callers see one error code.
        throw Exception(error::kTemporaryRecordReadFailed);
    }
}

void TemporaryRecordManager::getRecord(int32_t, NavigationRequest& request) {
    using D = NavigationDirection;
    using R = NavigationResult;
    if (m_recordCount == 0) {
        request.result = R::AfterLast;
        return;
    }
    int64_t target = -1;
    if (request.goFirst) {
        if (request.direction == D::Next)
            target = 0;
        else
            request.result = request.direction == D::Prior ? R::BeforeFirst : R::NotFound;
    } else if (request.goLast) {
        if (request.direction == D::Prior)
            target = m_recordCount - 1;
        else
            request.result = request.direction == D::Next ? R::AfterLast : R::NotFound;
    } else {
        const int64_t k = numberOfId(request.recordId);
        switch (request.direction) {
            case D::Current:
                if (k >= 0 && k < m_recordCount)
                    target = k;
                else
                    request.result = R::NotFound;
                break;
            case D::Next:
                if (k >= m_recordCount - 1)
                    request.result = R::AfterLast;
                else
                    target = k + 1;
                break;
            case D::Prior:
                if (k < 1)
                    request.result = R::BeforeFirst;
                else
                    target = std::min(k, m_recordCount) - 1;
                break;
        }
    }
    if (target < 0)
        return;
    if (!request.buffer.empty()) {
        try {
            readRecord(target, request.buffer);
        } catch (const Exception&) {
            // A read failure gives NotFound and leaves the request's id as it was.
            request.result = R::NotFound;
            return;
        }
    }
    request.recordId = idOfNumber(target);
    request.result = R::Found;
    request.goFirst = false;
    request.goLast = false;
}

int64_t TemporaryRecordManager::approxRecordNo(int32_t, const RecordId& id) {
    const int64_t k = numberOfId(id);
    // Record numbers are 1-based; ids outside the table give -1.
    return k >= 0 && k < m_recordCount ? k + 1 : -1;
}

}  // namespace rk
