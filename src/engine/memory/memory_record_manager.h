// Record managers of the tables that never touch a database file.
//
// MemoryRecordManager (in-memory tables): records in an array of slots that grows by GrowBy
// slots; a record's id is (slot, 0). Inserts append after the highest slot in use (holes left by
// deletes are not filled until the table is empty again); MinSlot and MaxSlot bound the slots in
// use (both 0 when empty), and Dense says no record was deleted since the table was emptied, so a
// record's number is its slot + 1.
//
// TemporaryRecordManager (temporary tables, append only): records numbered 0, 1, ... in insertion
// order; the first MaxMemoryRecords (a tenth of the available memory, unless temporary files are
// disabled) live in memory, the rest in a temporary file at (k - MaxMemoryRecords) * RecordSize,
// written through a buffer of BufferRecords records. The memory array grows by GrowBy records or
// half again its size, whichever is more. A record's id is its number in 48 bits
// (low 32 as the page number, high 16 as the item number). Updates and deletes are refused.
#pragma once

#include <memory>

#include "engine/base/bits_array.h"
#include "engine/base/file_stream.h"
#include "engine/base/memory_manager.h"
#include "engine/table/record_manager.h"

namespace rk {

// Not thread-safe: the table's lock admits one caller.
class MemoryRecordManager final : public RecordManager {
public:
    static constexpr int32_t kDefaultGrowBy = 1000;

    // Throws 10011 for a record size of 0.
    explicit MemoryRecordManager(int32_t recordSize, int32_t growBy = kDefaultGrowBy);

    void emptyTable(int32_t session) override;
    bool insertRecord(int32_t session, std::span<const uint8_t> record, RecordId& id) override;
    // False for a slot outside the records or one whose record was deleted.
    bool updateRecord(int32_t session, std::span<const uint8_t> record, const RecordId& id) override;
    // A deleted highest record moves `id` to the new highest one.
    bool deleteRecord(int32_t session, RecordId& id) override;
    // Throws 10019 when a found record does not fit the request's buffer.
    void getRecord(int32_t session, NavigationRequest& request) override;
    int64_t approxRecordNo(int32_t session, const RecordId& id) override;

    // The 1-based number of the record in `slot` among the records in slot order, -1 when the
    // slot is past the array (a deleted slot counts the records before it).
    int64_t numberOfSlot(int32_t slot) const;
    // The slot of record number `number` (from 1), -1 outside 1..recordCount().
    int32_t slotOfNumber(int64_t number) const;

    int32_t capacity() const { return m_capacity; }
    int32_t minSlot() const { return m_minSlot; }
    int32_t maxSlot() const { return m_maxSlot; }
    bool dense() const { return m_dense; }

private:
    bool inUse(int32_t slot) const { return slot >= 0 && slot < m_capacity && m_used.test(slot); }
    uint8_t* slotData(int32_t slot) { return m_records.data() + static_cast<int64_t>(slot) * m_recordSize; }
    void copyOut(int32_t slot, NavigationRequest& request);

    int32_t m_recordSize;
    int32_t m_growBy;
    int32_t m_capacity = 0;
    MemoryBlock m_records;
    BitsArray m_used;  // bit s set: slot s holds a record
    int32_t m_minSlot = 0;
    int32_t m_maxSlot = 0;
    bool m_dense = true;
};

// Not thread-safe: the table's lock admits one caller.
class TemporaryRecordManager final : public RecordManager {
public:
    static constexpr int32_t kDefaultGrowBy = 1000;
    static constexpr int32_t kDefaultBufferRecords = 10;

    // Throws 10124 for a record size of 0. `maxMemoryRecords` below 0 takes a tenth of the
    // available memory; `bufferRecords` 0 is taken as 1.
    TemporaryRecordManager(int32_t recordSize, bool disableTempFiles, int64_t maxMemoryRecords = -1,
                           int32_t bufferRecords = kDefaultBufferRecords, int32_t growBy = kDefaultGrowBy,
                           os::FileSystem& fileSystem = os::FileSystem::native());

    void emptyTable(int32_t session) override;
    bool insertRecord(int32_t session, std::span<const uint8_t> record, RecordId& id) override;
    bool updateRecord(int32_t, std::span<const uint8_t>, const RecordId&) override { return false; }
    bool deleteRecord(int32_t, RecordId&) override { return false; }
    void getRecord(int32_t session, NavigationRequest& request) override;
    int compareRecordIds(const RecordId& a, const RecordId& b) const override;
    bool idsFollowPhysicalOrder() const override { return false; }
    int64_t approxRecordNo(int32_t session, const RecordId& id) override;

    // Copies record `number` into `buffer` (RecordSize bytes). Throws 10127 when it cannot.
    void readRecord(int64_t number, std::span<uint8_t> buffer);

    static RecordId idOfNumber(int64_t number);
    static int64_t numberOfId(const RecordId& id);

    int64_t maxMemoryRecords() const { return m_maxMemoryRecords; }
    bool hasFile() const { return m_file != nullptr; }

private:
    // Writes the buffered records to the file. Throws 10126, 10128, 10125.
    void flushPending();
    FileStream& file();

    int32_t m_recordSize;
    bool m_disableTempFiles;
    int64_t m_maxMemoryRecords;
    int32_t m_bufferRecords;
    int32_t m_growBy;
    os::FileSystem& m_fileSystem;
    MemoryBlock m_memory;
    int64_t m_memoryCapacity = 0;
    int64_t m_memoryCount = 0;
    MemoryBlock m_pending;
    int32_t m_pendingCount = 0;
    std::unique_ptr<FileStream> m_file;
};

}  // namespace rk
