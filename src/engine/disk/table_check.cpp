/*
 * Checks the stored tables of a database file without opening them. For each table, the header and
 * counters are read through DiskTableFiles. OneTable then walks the record page index, the
 * indexes, the BLOB page index and every record. All tables share one set of reached pages, so a
 * page claimed twice, within one table or across tables, is reported, and a final scan of the file
 * reports record, BLOB and index pages that no table reached. Problems are appended to the result
 * as strings, and exceptions are caught step by step so one bad structure does not stop the rest.
 */
#include "engine/disk/table_check.h"

#include <set>

#include "engine/base/exception.h"
#include "engine/disk/disk_blob_store.h"
#include "engine/disk/disk_record_manager.h"
#include "engine/storage/blob_page.h"
#include "engine/table/record_index.h"
#include "engine/table/tree_check.h"

namespace rk {

namespace {

// Raw type codes, compared with pageType() during the final scan of unreached pages.
constexpr uint16_t kRecordPage = static_cast<uint16_t>(PageType::TableRecord);
constexpr uint16_t kBlobPage = static_cast<uint16_t>(PageType::TableBlob);
constexpr uint16_t kIndexPage = static_cast<uint16_t>(PageType::TableIndex);

// Records of one table for its indexes, read through its record manager.
class StoredRecords final : public RecordKeySource {
public:
    // Lets each RecordIndex fetch whole records by id, so an index check can compare an entry with
    // the record it names.
    StoredRecords(DiskRecordManager& records, int32_t recordSize) : m_records(records), m_recordSize(recordSize) {}
    bool readRecord(int32_t sessionId, const RecordId& id, std::vector<uint8_t>& record) override {
        // The buffer is sized to the in-memory record size before navigating to exactly `id`; the
        // result is whether the navigation reports Found.
        record.resize(static_cast<size_t>(m_recordSize));
        NavigationRequest request{NavigationDirection::Current, id, record};
        m_records.getRecord(sessionId, request);
        return request.result == NavigationResult::Found;
    }

private:
    DiskRecordManager& m_records;
    int32_t m_recordSize;
};

// Checks one table; pages its structures reach go into `reached`.
class OneTable {
public:
    OneTable(DiskPageManager& manager, int32_t sessionId, TablesCheckResult& result, std::set<PageNo>& reached)
        : m_manager(manager), m_session(sessionId), m_result(result), m_reached(reached) {}

    void run(StoredTable& table) {
        // Must be set before the first problem() call, because problem() prefixes the table's
        // name.
        m_table = &table;
        TableCheckReport report;
        report.name = table.name;
        FieldDefs& fields = table.header.fields;
        fields.calculateOffsets();
        const RecordFormat format(fields);
        DiskRecordManager records(m_manager, format, RecordOwnership{table.files.tableId, false, m_manager.version()},
                                  table.header.recordIndexRoot);
        records.setCounters(table.counters.changeCount, table.counters.recordCount);

        // The record page index and the record pages it lists.
        const PageKeyRef pageKeys;
        // The tree's own pages enter `reached` first; the record pages it lists then join the same
        // set, so overlap between the two is reported.
        walk("record page index", table.header.recordIndexRoot, PageKeyRef::kKeySize, PageKeyRef::kRefSize, &pageKeys);
        try {
            // A count mismatch is recorded and the check goes on to the pages.
            records.pageIndex().checkRecordCount(m_session, table.counters.recordCount);
        } catch (const Exception& e) {
            problem(e.what());
        }
        for (PageNo pageNo : records.pageIndex().indexedPages(m_session))
            reach(pageNo, "record page");

        // The indexes, each with its key order.
        StoredRecords source(records, format.memoryRecordSize());
        // report.indexes counts only indexes whose RecordIndex could be built; one whose
        // constructor threw appears only as a problem.
        std::vector<std::unique_ptr<RecordIndex>> indexes;
        for (int i = 0; i < table.header.indexes.count(); ++i) {
            const IndexDef& definition = table.header.indexes[i];
            try {
                indexes.push_back(std::make_unique<RecordIndex>(m_manager, definition, fields, &source));
                const TreeCheckReport tree = walk("index '" + definition.name() + "'", definition.rootPageNo(), -1,
                                                  RecordKeyRef::kRefSize, &indexes.back()->keyRef());
                report.indexEntries += tree.entryCount;
                // With 100 records and 98 entries this adds one problem. A tree that already
                // reported problems gets no count problem on top of them.
                if (tree.entryCount != table.counters.recordCount && tree.problems.empty()) {
                    problem("index '" + definition.name() + "' has " + std::to_string(tree.entryCount) +
                            " entries for " + std::to_string(table.counters.recordCount) + " records");
                }
            } catch (const Exception& e) {
                problem("index '" + definition.name() + "': " + e.what());
            }
        }
        report.indexes = static_cast<int32_t>(indexes.size());

        // The BLOB page index and the small-value pages it lists.
        DiskBlobStore blobs(m_manager, table.header.blobIndexRoot);
        // A table without BLOB fields stores kNoPage here, so unlike the record index, a missing
        // root is not a problem.
        if (table.header.blobIndexRoot != kNoPage) {
            walk("BLOB page index", table.header.blobIndexRoot, PageKeyRef::kKeySize, PageKeyRef::kRefSize, &pageKeys);
            try {
                for (PageNo pageNo : blobs.pageIndex().indexedPages(m_session))
                    reach(pageNo, "BLOB page");
            } catch (const Exception& e) {
                problem(std::string("BLOB page index: ") + e.what());
            }
        }

        // Every record: its index entries and its BLOB values.
        std::vector<uint8_t> record(static_cast<size_t>(format.memoryRecordSize()));
        // goFirst makes the first call start at the first record. It is cleared after the first
        // hit, so each later call continues from the record last found.
        NavigationRequest request{NavigationDirection::Next, {}, record, true};
        try {
            // Any exception ends the walk; report.records then holds the records read so far and
            // is still compared with the counters below.
            for (;;) {
                records.getRecord(m_session, request);
                if (request.result != NavigationResult::Found)
                    break;
                request.goFirst = false;
                ++report.records;
                for (auto& index : indexes) {
                    KeyPath path;
                    if (!index->findRecordPath(m_session, request.recordId, record.data(), path)) {
                        problem("record " + idText(request.recordId) + " has no entry with its key in index '" +
                                index->definition().name() + "'");
                    }
                }
                report.blobValues += checkBlobs(fields, record, request.recordId, blobs);
            }
        } catch (const Exception& e) {
            problem(std::string("reading the records: ") + e.what());
        }
        // Records found by walking the pages are compared with the stored RecordCount, separately
        // from the index counts.
        if (report.records != table.counters.recordCount) {
            problem("the table holds " + std::to_string(report.records) + " records, its counters say " +
                    std::to_string(table.counters.recordCount));
        }
        m_result.tables.push_back(std::move(report));
    }

private:
    // Formats an id as page and item, e.g. (12, 3).
    static std::string idText(const RecordId& id) {
        return "(" + std::to_string(id.pageNo) + ", " + std::to_string(id.itemNo) + ")";
    }

    void problem(const std::string& text) { m_result.problems.push_back("table '" + m_table->name + "': " + text); }

    // The set spans all tables, so a false .second catches a page claimed by two tables as well as
    // one claimed twice within a table.
    void reach(PageNo pageNo, const std::string& what) {
        if (!m_reached.insert(pageNo).second)
            problem(what + " " + std::to_string(pageNo) + " is used twice");
    }

    TreeCheckReport walk(const std::string& what, PageNo root, int keySize, int refSize, const KeyRef* keyRef) {
        TreeCheckReport report;
        // A missing root is one problem and yields an empty report; only trees actually walked add
        // to trees and treeEntries.
        if (root == kNoPage) {
            problem(what + " has no root");
            return report;
        }
        report = TreeCheck(m_manager, m_session, keySize, refSize, keyRef).run(root);
        ++m_result.trees;
        m_result.treeEntries += report.entryCount;
        for (const TreeProblem& p : report.problems)
            problem(what + ": " + p.text);
        // Claiming the tree's pages keeps the final scan from reporting them as belonging to no
        // table.
        for (PageNo pageNo : report.pages)
            reach(pageNo, what + " page");
        return report;
    }

    // Reads every stored BLOB value of the record; returns how many there were.
    int64_t checkBlobs(const FieldDefs& fields, std::span<const uint8_t> record, const RecordId& id,
                       DiskBlobStore& blobs) {
        int64_t values = 0;
        for (int i = 0; i < fields.count(); ++i) {
            const FieldDef& field = fields[i];
            // Only BLOB-stored fields that are not NULL and hold a set reference count as values.
            if (!isBlobStorageType(field.dataType()) || isFieldNull(record, i))
                continue;
            const BlobReference reference = BlobReference::load(fieldSlot(record, field, i).data());
            if (!reference.isSet())
                continue;
            ++values;
            try {
                // A large value's data and list pages are claimed before it is read, so a page
                // shared with another value or structure shows up as used twice.
                if (reference.blobId == BlobReference::kLargeBlobId) {
                    const LargeBlobStore::Layout layout =
                        LargeBlobStore(m_manager, m_session).readLayout(reference.pageNo);
                    for (PageNo pageNo : layout.dataPages)
                        reach(pageNo, "BLOB page");
                    for (PageNo pageNo : layout.listPages)
                        reach(pageNo, "BLOB page");
                }
                // Reading the value back whole is the check; the value itself is discarded.
                blobs.readValue(m_session, reference);
            } catch (const Exception& e) {
                problem("record " + idText(id) + " field '" + field.name() + "': " + e.what());
            }
        }
        return values;
    }

    DiskPageManager& m_manager;
    int32_t m_session;
    TablesCheckResult& m_result;
    std::set<PageNo>& m_reached;
    const StoredTable* m_table = nullptr;
};

}  // namespace

void readStoredTable(DiskPageManager& manager, StoredTable& table, int32_t sessionId) {
    DiskTableFiles reader(manager);
    reader.open(table.files);
    reader.loadHeader(sessionId, table.header);
    // synchronize is false, so the counter pages are not read again before loading.
    table.counters = reader.loadMostUpdated(sessionId, false);
}

// A table whose header or counters cannot be read, or whose check throws, becomes one problem, and
// the loop moves on to the next name.
TablesCheckResult checkTables(DiskPageManager& manager, TableListFile& list, int32_t sessionId) {
    TablesCheckResult result;
    std::set<PageNo> reached;
    std::vector<std::string> names;
    list.getTableNames(names);
    for (const std::string& name : names) {
        try {
            StoredTable table;
            table.name = name;
            table.files = list.getTableInfo(name);
            readStoredTable(manager, table, sessionId);
            // A fresh OneTable per table, sharing the result and the reached set with all the
            // others.
            OneTable(manager, sessionId, result, reached).run(table);
        } catch (const Exception& e) {
            result.problems.push_back("table '" + name + "': " + e.what());
        }
    }
    // Pages of the tables' kinds that no table reaches.
    const int32_t pageCount = manager.pageCount();
    // The scan runs only after all tables, since a page counts as reached once any table claimed
    // it. Without freeSpace() every page is skipped.
    for (PageNo pageNo = 0; pageNo < pageCount; ++pageNo) {
        try {
            if (!manager.freeSpace() || !manager.diskStore().isPageUsed(pageNo) || reached.count(pageNo) > 0)
                continue;
            PageGuard page = manager.getPage(sessionId, pageNo, false, kAnyPageType);
            const uint16_t type = page->pageType();
            // Only the three table page kinds are reported; pages of any other type are ignored
            // here.
            if (type == kRecordPage || type == kBlobPage || type == kIndexPage) {
                result.problems.push_back("page " + std::to_string(pageNo) + " (" + std::string(pageTypeName(type)) +
                                          ") belongs to no table");
            }
        } catch (const Exception&) {
            continue;  // the file check reports pages that cannot be read
        }
    }
    return result;
}

}  // namespace rk
