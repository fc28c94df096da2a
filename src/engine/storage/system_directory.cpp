/*
 * Moves the system directory and the table list between their transacted internal files and
 * in-memory entry vectors. load reads a whole file and splits it into fixed-size entries. save
 * packs every entry back and writes the file uncompressed from offset 0. Lookups and edits in
 * between touch only the vectors. A file must be opened or created before load or save, and all
 * access runs in kSystemSession.
 */
#include "engine/storage/system_directory.h"

#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"

namespace rk {

namespace {

// Only a-z are folded to upper case; any other character, accented letters included, must match
// byte for byte.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

std::string cutName(std::string_view name) {
    return std::string(name.substr(0, TableListFile::kMaxNameLength));
}

// The whole uncompressed content of `file`, checked to be a whole number of `entrySize` entries.
std::vector<uint8_t> readAll(TransactedInternalFile& file, int entrySize) {
    // A size of 12 with 5-byte entries is refused as a damaged header, reported with the file's
    // start page.
    const int32_t size = file.getUncompressedSize(kSystemSession);
    if (size % entrySize != 0)
        throw Exception(error::kInternalFileHeaderDamaged, file.startPageNo());
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.readFile(kSystemSession, bytes.data(), true, size);
    return bytes;
}

}  // namespace

SystemDirectory::SystemDirectory(PageManager& manager) : m_file(manager, PageType::FileSystemDirectory) {}

void SystemDirectory::create() {
    // Any open file and loaded entries are dropped before the new file is made.
    m_file.close();
    m_entries.clear();
    m_file.createFile(kSystemSession);
    const PageNo pageNo = m_file.startPageNo();
    // load opens the directory at page 2, so the new file must start there. On any other page the
    // file is closed before throwing.
    if (pageNo != kStartPageNo) {
        m_file.close();
        throw Exception(error::kSystemDirectoryMisplaced, pageNo, kStartPageNo);
    }
}

void SystemDirectory::load() {
    m_file.close();
    m_file.open(kStartPageNo);
    const std::vector<uint8_t> bytes = readAll(m_file, kEntrySize);
    // Cleared only after the read succeeded, so a read that throws leaves the old entries in
    // memory.
    m_entries.clear();
    for (size_t at = 0; at < bytes.size(); at += kEntrySize)
        m_entries.push_back({static_cast<SystemFileKind>(bytes[at]), loadLE<int32_t>(&bytes[at + 1])});
}

void SystemDirectory::save() {
    // Two entries pack into 10 bytes: the kinds at offsets 0 and 5, the start pages at 1 and 6.
    std::vector<uint8_t> bytes(m_entries.size() * kEntrySize);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        bytes[i * kEntrySize] = static_cast<uint8_t>(m_entries[i].kind);
        storeLE<int32_t>(&bytes[i * kEntrySize + 1], m_entries[i].startPageNo);
    }
    m_file.writeFile(kSystemSession, bytes.data(), 0, CompressionAlgorithm::None, static_cast<int32_t>(bytes.size()));
}

void SystemDirectory::addEntry(SystemFileKind kind, PageNo startPageNo) {
    m_entries.push_back({kind, startPageNo});
}

PageNo SystemDirectory::findEntry(SystemFileKind kind) const {
    for (const Entry& entry : m_entries)
        if (entry.kind == kind)
            return entry.startPageNo;
    return kNoPage;
}

TableListFile::TableListFile(PageManager& manager) : m_file(manager, PageType::TableList) {}

PageNo TableListFile::createFile() {
    m_file.close();
    m_file.createFile(kSystemSession);
    m_entries.clear();
    return m_file.startPageNo();
}

void TableListFile::open(PageNo startPageNo) {
    // open only attaches the file; the entries are read by a later load.
    if (m_file.isOpen())
        throw Exception(error::kTableListOpened);
    m_file.open(startPageNo);
}

void TableListFile::load() {
    const std::vector<uint8_t> bytes = readAll(m_file, kEntrySize);
    // Built in a local vector so that m_entries is unchanged when reading throws.
    std::vector<Entry> entries;
    for (size_t at = 0; at < bytes.size(); at += kEntrySize) {
        const uint8_t length = bytes[at];
        Entry entry;
        // The length byte is at most 255, so the name never runs past byte 255 into the table id
        // at 256.
        entry.name.assign(reinterpret_cast<const char*>(&bytes[at + 1]), length);
        entry.files.tableId = loadLE<int32_t>(&bytes[at + 256]);
        entry.files.metaDataStart = loadLE<int32_t>(&bytes[at + 260]);
        entry.files.mostUpdatedStart = loadLE<int32_t>(&bytes[at + 264]);
        entry.files.locksStart = loadLE<int32_t>(&bytes[at + 268]);
        entries.push_back(std::move(entry));
    }
    m_entries = std::move(entries);
}

void TableListFile::save() {
    // The buffer starts zeroed, so name bytes after the stored length stay zero as the format
    // needs.
    std::vector<uint8_t> bytes(m_entries.size() * kEntrySize);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        uint8_t* at = &bytes[i * kEntrySize];
        const Entry& entry = m_entries[i];
        at[0] = static_cast<uint8_t>(entry.name.size());
        std::memcpy(at + 1, entry.name.data(), entry.name.size());
        storeLE<int32_t>(at + 256, entry.files.tableId);
        storeLE<int32_t>(at + 260, entry.files.metaDataStart);
        storeLE<int32_t>(at + 264, entry.files.mostUpdatedStart);
        storeLE<int32_t>(at + 268, entry.files.locksStart);
    }
    m_file.writeFile(kSystemSession, bytes.data(), 0, CompressionAlgorithm::None, static_cast<int32_t>(bytes.size()));
}

int TableListFile::find(std::string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (sameName(m_entries[i].name, name))
            return static_cast<int>(i);
    return -1;
}

void TableListFile::addTable(std::string_view name, int32_t tableId, PageNo metaDataStart, PageNo mostUpdatedStart,
                             PageNo locksStart) {
    // Cut before the duplicate check, so a 300-character name is stored and compared as its first
    // 255 characters.
    const std::string stored = cutName(name);
    if (find(stored) >= 0)
        throw Exception(error::kTableExists, stored);
    m_entries.push_back({stored, {tableId, metaDataStart, mostUpdatedStart, locksStart}});
}

TableFiles TableListFile::getTableInfo(std::string_view name) const {
    const int index = find(name);
    if (index < 0)
        throw Exception(error::kTableNotExists, name);
    return m_entries[static_cast<size_t>(index)].files;
}

void TableListFile::deleteTable(std::string_view name) {
    const int index = find(name);
    if (index < 0)
        throw Exception(error::kDeleteTableNotExists, name);
    m_entries.erase(m_entries.begin() + index);
}

void TableListFile::renameTable(std::string_view oldName, std::string_view newName) {
    const int index = find(oldName);
    if (index < 0)
        throw Exception(error::kRenameTableNotExists, oldName);
    const std::string stored = cutName(newName);
    const int other = find(stored);
    // A match with the entry itself is allowed, so "orders" may be renamed to "Orders".
    if (other >= 0 && other != index)
        throw Exception(error::kTableExists, stored);
    m_entries[static_cast<size_t>(index)].name = stored;
}

bool TableListFile::tableExists(std::string_view name) const {
    return find(name) >= 0;
}

void TableListFile::getTableNames(std::vector<std::string>& names) {
    // Reading the file first replaces m_entries, so changes not yet saved are dropped and the
    // names are those last written.
    load();
    names.clear();
    for (const Entry& entry : m_entries)
        names.push_back(entry.name);
}

}  // namespace rk
