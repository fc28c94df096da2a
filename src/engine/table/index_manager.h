// IndexManager: a table's indexes at work: their B-trees opened on first use, built when an index
// is added, kept in step with every insert, update and delete, and asked whether a key is taken.
//
// Stored indexes live in the table's page manager; temporary ones (made to sort a cursor's rows)
// live in a temporary page manager of their own and belong to the session that made them: other
// sessions' changes do not maintain them, refreshTemporaryIndexes() rebuilds each one whose
// version differs from the table's change count. Every index a record change maintains has its
// version advanced.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/storage/memory_page_manager.h"
#include "engine/table/constraint_manager.h"
#include "engine/table/record_index.h"

namespace rk {

// The records of the table, as the indexes need them. The table data implements it.
class TableRecords : public RecordKeySource {
public:
    // Every record `session` sees, in any order.
    virtual std::unique_ptr<RecordScanner> scan(int32_t session) = 0;
    virtual int64_t recordCount(int32_t session) = 0;
    // The table's change count (advanced by every insert, update and delete).
    virtual int32_t changeCount() const = 0;
};

// Owned by the table data next to the definitions, which must outlive it. Not thread-safe.
class IndexManager final : public KeyLookup {
public:
    IndexManager(IndexDefs& definitions, const FieldDefs& fields, PageManager& pages, TableRecords& records,
                 bool disableTempFiles = false);

    IndexDefs& definitions() { return m_definitions; }
    // The index's B-tree, opened on first use. Throws 20018 when no definition has that id.
    RecordIndex& indexById(int32_t indexId);
    void closeIndex(int32_t indexId);

    // Appends `definition` with id `objectId` and builds its tree over the records `session`
    // sees; when building fails, the definition is taken out again and the error passes on.
    IndexDef& addIndex(int32_t session, const IndexDef& definition, int32_t objectId);
    // Frees the index's pages and deletes its definition. Throws 20018.
    void dropIndex(int32_t session, int32_t indexId);
    // Every index emptied (the table was emptied).
    void emptyIndexes(int32_t session);

    void insertKeys(int32_t session, std::span<const uint8_t> record, const RecordId& id);
    // Phase 1 takes the keys of `original` out, phase 0 puts those of `edited` in; an index whose
    // key did not change is left alone.
    void updateKeys(int32_t session, std::span<const uint8_t> original, std::span<const uint8_t> edited,
                    const RecordId& id, int phase);
    void deleteKeys(int32_t session, std::span<const uint8_t> record, const RecordId& id);

    // An index that orders rows by the fields, directions ("ASC"/"DESC") and case options
    // ("CASE"/"NO_CASE") given, and whether it was made now: an existing one that fits, else a
    // new temporary index "TEMPORARY_INDEX_n" owned by `session`, built in temporary pages.
    std::pair<int32_t, bool> findOrCreateSortIndex(int32_t session, const std::vector<std::string>& fieldNames,
                                                   const std::vector<std::string>& directions,
                                                   const std::vector<std::string>& caseOptions,
                                                   const std::function<int32_t()>& nextObjectId);
    // Rebuilds every temporary index of `session` whose version is not the table's change
    // count; answers whether one was rebuilt.
    bool refreshTemporaryIndexes(int32_t session);

    // KeyLookup, for the constraint checks.
    int64_t recordCount(int32_t session) override { return m_records.recordCount(session); }
    bool isKeyUnique(int32_t session, int32_t indexId, std::span<const uint8_t> record) override;
    bool isKeyUniqueForUpdate(int32_t session, int32_t indexId, std::span<const uint8_t> original,
                              std::span<const uint8_t> edited) override;

private:
    PageManager& pagesFor(const IndexDef& definition);
    // Commits the temporary pages a change of a temporary index made.
    void settle(const IndexDef& definition, int32_t session);
    // Whether a change by `session` maintains this index.
    bool maintains(const IndexDef& definition, int32_t session) const;
    void advanceVersion(IndexDef& definition);

    IndexDefs& m_definitions;
    const FieldDefs& m_fields;
    PageManager& m_pages;
    TableRecords& m_records;
    bool m_disableTempFiles;
    std::unique_ptr<TemporaryPageManager> m_temporaryPages;
    std::map<int32_t, std::unique_ptr<RecordIndex>> m_open;
    bool m_rebuilding = false;
};

}  // namespace rk
