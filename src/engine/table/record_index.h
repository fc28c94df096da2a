// RecordIndex: one index of a table as a B-tree of (record key, RecordId) entries.
//
// It owns a copy of the index definition and the key reference built from it and the table's
// fields; the tree's root page number is the definition's rootPageNo(). Records are memory record
// images (null flags, then the field slots at their memory offsets, see field_def.h); the table
// core hands them in and reads them back for the index through RecordKeySource. Cursor moves
// (navigate(), navigateByKey()) work on a NavigateRequest that stands for the cursor's state and
// an IndexPositionCache the cursor keeps.
//
// Errors: without a root, 20119 (insert), 20120 (delete), 20121 (search), 20122 (record numbers),
// 20123 (navigation), 20124 (drop), 20125 (empty), 20126 (check), 20127 (paths). Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "engine/storage/page_manager.h"
#include "engine/table/btree.h"
#include "engine/table/key_ref.h"
#include "engine/table/record_manager.h"

namespace rk {

// Hands out every record of a table once, for building an index.
class RecordScanner {
public:
    virtual ~RecordScanner() = default;
    // The next record and its ID; false after the last one.
    virtual bool nextRecord(std::vector<uint8_t>& record, RecordId& id) = 0;
};

// A cursor's state for one move: the mode, its BOF / EOF flags, its current record's ID and
// record buffer. On success the buffer and the ID hold the record moved to.
struct NavigateRequest {
    NavigationDirection mode = NavigationDirection::Next;
    bool bof = false;
    bool eof = false;
    RecordId recordId;
    // The cursor's record buffer (at least the table's memory record size).
    std::span<uint8_t> record;
};

// Where a cursor's last index move ended, so that the next move from the same record in an
// unchanged table starts there instead of searching from the root.
struct IndexPositionCache {
    int32_t indexId = -1;
    RecordId recordId;
    int32_t tableVersion = -1;
    KeyPath path;
};

// One end of a range of index entries: the condition an entry must meet against the key of
// `record` over the index's first `partCount` columns. A lower end takes Greater or
// GreaterOrEqual, an upper end Less or LessOrEqual.
// A prefix search sets `partialLength`: the last of the `partCount` columns, a text, is compared
// over that many characters (-1: whole values).
struct RangeBound {
    SearchCondition condition = SearchCondition::GreaterOrEqual;
    const uint8_t* record = nullptr;
    int partCount = 0;
    int32_t partialLength = -1;
};

// One entry met by RecordIndex::scanRange(): its record, its stored key and reference (valid for
// the visit only) and its path.
struct RangeEntry {
    RecordId id;
    const uint8_t* key = nullptr;
    const uint8_t* ref = nullptr;
    const KeyPath& path;
};

class RecordIndex {
public:
    // Copies the definition and builds the key reference (throws 20043, 20295). `source` reads
    // records for truncated keys and navigation; it must outlive the index.
    RecordIndex(PageManager& pages, const IndexDef& definition, const FieldDefs& fields, RecordKeySource* source);

    const IndexDef& definition() const { return m_definition; }
    RecordKeyRef& keyRef() { return *m_keyRef; }
    BTree& tree() { return *m_tree; }
    PageNo rootPageNo() const { return m_definition.rootPageNo(); }

    // Copies a new definition (same fields) and builds the key reference again.
    void attachDefinition(const IndexDef& definition);
    // Makes an empty root leaf (its number goes into this index's definition and `definition`),
    // then inserts every record of `records` (none when null).
    void build(int32_t sessionId, IndexDef& definition, RecordScanner* records);
    void drop(int32_t sessionId);
    void empty(int32_t sessionId);
    void rebuild(int32_t sessionId, IndexDef& definition, RecordScanner* records);

    void insertKey(int32_t sessionId, const uint8_t* record, const RecordId& id);
    // Throws 20027 when the record has no entry.
    void deleteKey(int32_t sessionId, const uint8_t* record, const RecordId& id);
    // Phase 1 removes the old record's entry (20250 when missing), phase 0 inserts the edited
    // record's; nothing happens when both records have equal full keys.
    void updateKey(int32_t sessionId, const uint8_t* oldRecord, const uint8_t* newRecord, const RecordId& id,
                   int phase);

    // The path of the record's entry; false when it has none.
    bool findRecordPath(int32_t sessionId, const RecordId& id, const uint8_t* record, KeyPath& path);
    // Where the record's entry is or would be: the path of the first entry not before (key of
    // `record`, id); true when that entry is the record's own. The path is empty when every entry
    // comes before.
    bool findPosition(int32_t sessionId, const RecordId& id, const uint8_t* record, KeyPath& path);
    // The record's position counted from 1, or -1 when the record is not in the index.
    int64_t getRecNo(int32_t sessionId, const RecordId& id, const uint8_t* record);
    // The record ID of the n-th entry (from 1). Throws 20074 for an empty index, 20075 for n
    // beyond the entries (or below 1).
    RecordId setRecNo(int32_t sessionId, int64_t n);
    int64_t entryCount(int32_t sessionId);

    // Full keys of two records compared on their first `partCount` parts, the last of
    // them over `partialLength` characters of b's text when that is not -1.
    int compareRecordKeys(const uint8_t* a, const uint8_t* b, int partCount, int32_t partialLength = -1);
    // Two stored keys of this index (with their references, for exact ties of truncated keys)
    // compared on their first `partCount` parts.
    int compareStoredKeys(int32_t sessionId, const uint8_t* a, const uint8_t* refA, const uint8_t* b,
                          const uint8_t* refB, int partCount);
    // Whether one of the first `partCount` parts (0: all) of a stored key is NULL.
    bool storedKeyHasNull(const uint8_t* key, int partCount) const;
    // -1 for greater (or equal), +1 for less (or equal), 0 otherwise.
    static int boundKind(SearchCondition condition);
    // round((upper - lower) * recordCount), clipped to 0..recordCount.
    static int64_t estimateRangeCount(double lowerFraction, double upperFraction, int64_t recordCount);

    // The entries between two bounds (a null bound leaves that end open), visited in index order
    // or backwards; the walk stops early when `visit` returns false. Returns the entries visited.
    int64_t walkRange(int32_t sessionId, const RangeBound* lower, const RangeBound* upper, bool forward,
                      const std::function<bool(const RecordId&)>& visit);
    // The number of entries between two bounds, counted by whole leaves.
    int64_t countRange(int32_t sessionId, const RangeBound* lower, const RangeBound* upper);
    // Where a bound lies in the index, in [0, 1]: the position fraction of the first entry past a
    // lower bound, or of the entry that ends an upper one (1 at the end); for estimateRangeCount().
    double boundFraction(int32_t sessionId, const RangeBound& bound);
    // The entries between two bounds (null: that end open) in index order, or backwards, each
    // handed to `visit` until it returns false. The walk starts at the range's first (last) entry,
    // or, given `from` (the path of an entry of this index), at the entry after (before) it that
    // lies in the range. Each leaf is lent once for all of its entries. Throws 20121 without a root.
    void scanRange(int32_t sessionId, const RangeBound* lower, const RangeBound* upper, bool forward,
                   const KeyPath* from, const std::function<bool(const RangeEntry&)>& visit);
    // Each entry whose key over the first `partCount` columns equals the key of the entry before
    // it, in index order: what a DISTINCT over those columns leaves out.
    void forEachRepeatedKey(int32_t sessionId, int partCount, const std::function<void(const RecordId&)>& visit);

    // True for an index that is neither unique nor primary; otherwise true when no entry has the
    // record's key.
    bool isKeyUnique(int32_t sessionId, const uint8_t* record);
    bool isKeyUniqueForUpdate(int32_t sessionId, const uint8_t* oldRecord, const uint8_t* newRecord);

    int32_t maxEntriesPerPage() const { return m_tree->maxEntriesPerPage(); }
    bool gotoNumber(int32_t sessionId, KeyPath& path, int64_t number);

    // Moves the cursor (see NavigateRequest) to the next or prior entry. Throws 20053 for
    // NavigationDirection::Current, 20123 without a root, 20170 when the record moved to cannot be read.
    NavigationResult navigate(int32_t sessionId, NavigateRequest& request, int32_t tableVersion,
                              IndexPositionCache& cache);
    // The same from the key of the request's record buffer when its record no longer exists:
    // the first entry with a greater key (Next) or the last with a smaller key (Prior).
    NavigationResult navigateByKey(int32_t sessionId, NavigateRequest& request, int32_t tableVersion,
                                   IndexPositionCache& cache);

    void checkIntegrity(int32_t sessionId);

private:
    struct Keys {
        std::vector<uint8_t> stored, full, ref;
    };
    Keys keysOf(const uint8_t* record, const RecordId* id) const;
    // A bound with its keys made once, for checking many entries against it.
    struct PreparedBound {
        const RangeBound* bound = nullptr;
        Keys keys;
    };
    PreparedBound prepare(const RangeBound* bound) const;
    // Whether a stored key (with its reference, for exact ties of truncated keys) meets the bound.
    bool meets(int32_t sessionId, const uint8_t* key, const uint8_t* ref, const PreparedBound& bound);
    // The path where a range starts (its first entry) or ends (the entry after its last one).
    KeyPath rangeStart(int32_t sessionId, const RangeBound* lower);
    KeyPath rangeEnd(int32_t sessionId, const RangeBound* upper);
    NavigationResult arrive(int32_t sessionId, NavigateRequest& request, int32_t tableVersion,
                            IndexPositionCache& cache, const KeyPath& path);

    PageManager& m_pages;
    IndexDef m_definition;
    const FieldDefs& m_fields;
    RecordKeySource* m_source;
    std::vector<uint8_t> m_readBuffer;
    std::unique_ptr<RecordKeyRef> m_keyRef;
    std::unique_ptr<BTree> m_tree;
};

}  // namespace rk
