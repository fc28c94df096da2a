/*
 * Reads and writes the three internal files of a disk table through the page manager: the locks
 * file and two transacted files, one for metadata and one for the most-updated counters. Call
 * createFiles() or open() first, since both record the start pages in m_starts, and deleteFiles()
 * and openLocks() read them from there. The header is a MemoryStream of the definitions' stored
 * forms followed by two little-endian root page numbers, compressed with zlib. The counters are
 * laid out by hand in a plain little-endian buffer. Loading reads the whole uncompressed content
 * into a stream, and sizes or counts that do not fit raise kInvalidTableHeader.
 */
#include "engine/disk/disk_table_files.h"

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"

namespace rk {
namespace {

// Reads the whole (decompressed) content of `file` as `session` sees it.
MemoryStream readWhole(TransactedInternalFile& file, int32_t session, bool synchronize = true) {
    // A negative size cannot be a real length, so it is treated as a broken header rather than
    // used to size the buffer.
    const int32_t size = file.getUncompressedSize(session);
    if (size < 0)
        throw Exception(error::kInvalidTableHeader);
    // The block gets at least one byte, so a zero-size file still has a buffer, and readFile is
    // skipped for it.
    MemoryBlock content(std::max<int64_t>(size, 1), false);
    if (size > 0)
        file.readFile(session, content.data(), synchronize, size);
    MemoryStream stream(std::move(content));
    // The stream is cut back to the real size, so a reader of an empty file hits the end at once
    // instead of seeing the spare byte.
    stream.setSize(size);
    stream.setPosition(0);
    return stream;
}

// A short read means the content ended early, so it raises kInvalidTableHeader rather than
// returning a partial value.
int32_t readInt32(Stream& stream) {
    uint8_t bytes[4];
    if (stream.read(bytes, 4) != 4)
        throw Exception(error::kInvalidTableHeader);
    return loadLE<int32_t>(bytes);
}

}  // namespace

// Only binds the members to the manager; no file is created or opened until createFiles() or
// open().
DiskTableFiles::DiskTableFiles(DiskPageManager& manager)
    : m_manager(manager),
      m_locks(manager),
      m_metaData(manager, PageType::TableMetaData),
      m_mostUpdated(manager, PageType::TableMostUpdated) {}

TableFiles DiskTableFiles::createFiles(int32_t sessionSlots) {
    // The starts are reset first, so tableId stays 0 and nothing from an earlier table survives.
    m_starts = TableFiles{};
    m_starts.locksStart = m_locks.createFile(sessionSlots);
    m_metaData.createFile(kSystemSession);
    m_mostUpdated.createFile(kSystemSession);
    m_starts.metaDataStart = m_metaData.startPageNo();
    m_starts.mostUpdatedStart = m_mostUpdated.startPageNo();
    return m_starts;
}

void DiskTableFiles::open(const TableFiles& starts) {
    m_starts = starts;
    m_metaData.open(starts.metaDataStart);
    m_mostUpdated.open(starts.mostUpdatedStart);
    // openLocks() leaves an already open locks file alone, so a later explicit call does not open
    // it twice.
    openLocks();
}

void DiskTableFiles::openLocks() {
    if (!m_locks.isOpen())
        m_locks.open(m_starts.locksStart);
}

void DiskTableFiles::deleteFiles() {
    // The locks file may still be closed, for example after createFiles() before openLocks(), so
    // it is opened from its recorded start page in order to be deleted. A kNoPage start means
    // there is nothing to open. Transacted files that are not open are skipped.
    if (!m_locks.isOpen() && m_starts.locksStart != kNoPage)
        m_locks.open(m_starts.locksStart);
    if (m_locks.isOpen())
        m_locks.deleteFile();
    if (m_metaData.isOpen())
        m_metaData.deleteFile(kSystemSession);
    if (m_mostUpdated.isOpen())
        m_mostUpdated.deleteFile(kSystemSession);
    m_starts = TableFiles{};
}

void DiskTableFiles::saveHeader(const TableHeader& header) {
    saveHeader(kSystemSession, header.fields, header.indexes, header.constraints, header.recordIndexRoot,
               header.blobIndexRoot);
}

void DiskTableFiles::saveHeader(int32_t session, const FieldDefs& fields, const IndexDefs& indexes,
                                const ConstraintDefs& constraints, PageNo recordIndexRoot, PageNo blobIndexRoot) {
    MemoryStream stream;
    fields.saveToStream(stream);
    indexes.saveToStream(stream);
    constraints.saveToStream(stream);
    // The two roots follow the definitions as little-endian int32 values, 8 bytes in all, in the
    // order loadHeader reads them back.
    uint8_t roots[8];
    storeLE<int32_t>(roots, recordIndexRoot);
    storeLE<int32_t>(roots + 4, blobIndexRoot);
    stream.write(roots, 8);
    m_metaData.writeFile(session, stream.data(), kMetaDataMode, CompressionAlgorithm::Zlib,
                         static_cast<int32_t>(stream.size()));
}

void DiskTableFiles::loadHeader(int32_t session, TableHeader& header) {
    // Each loadFromStream consumes only its own part, so the order must match saveHeader: fields,
    // indexes, constraints, then the two roots.
    MemoryStream stream = readWhole(m_metaData, session);
    header.fields.loadFromStream(stream);
    header.indexes.loadFromStream(stream);
    header.constraints.loadFromStream(stream);
    header.recordIndexRoot = readInt32(stream);
    header.blobIndexRoot = readInt32(stream);
}

void DiskTableFiles::saveMostUpdated(int32_t session, const MostUpdated& data) {
    // 4 bytes for the count, 8 per counter, then 8 for the two int32 counters; 3 counters give 4 +
    // 24 + 8 = 36 bytes.
    std::vector<uint8_t> bytes(4 + 8 * data.lastValues.size() + 8);
    storeLE<int32_t>(bytes.data(), static_cast<int32_t>(data.lastValues.size()));
    for (size_t i = 0; i < data.lastValues.size(); ++i)
        storeLE<int64_t>(bytes.data() + 4 + 8 * i, data.lastValues[i]);
    uint8_t* counters = bytes.data() + 4 + 8 * data.lastValues.size();
    storeLE<int32_t>(counters, data.changeCount);
    // recordCount is int64 in memory, but only its low 32 bits are stored.
    storeLE<int32_t>(counters + 4, static_cast<int32_t>(data.recordCount));
    m_mostUpdated.writeFile(session, bytes.data(), 0, CompressionAlgorithm::None, static_cast<int32_t>(bytes.size()));
}

MostUpdated DiskTableFiles::loadMostUpdated(int32_t session, bool synchronize) {
    MemoryStream stream = readWhole(m_mostUpdated, session, synchronize);
    // A count of 3 needs 4 + 24 + 8 = 36 bytes. The check computes in int64, so a count near
    // INT32_MAX cannot overflow the sum.
    const int32_t count = readInt32(stream);
    // The count may lie: it must fit what the file holds.
    if (count < 0 || 4 + 8 * int64_t{count} + 8 > stream.size())
        throw Exception(error::kInvalidTableHeader);
    MostUpdated data;
    data.lastValues.resize(static_cast<size_t>(count));
    for (int64_t& value : data.lastValues) {
        uint8_t bytes[8];
        stream.read(bytes, 8);
        value = loadLE<int64_t>(bytes);
    }
    data.changeCount = readInt32(stream);
    // Read back as int32 and widened, matching the 32 bits saveMostUpdated stored.
    data.recordCount = readInt32(stream);
    return data;
}

}  // namespace rk
