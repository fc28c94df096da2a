/*
 * Maps a table's records to entries of a B-tree keyed by each record's key and its RecordId, and
 * answers searches, record numbers, range counts and walks, and cursor moves over them. Nearly
 * every operation first turns a memory record image into a stored key, a full key and, when a
 * RecordId is given, an encoded reference through keysOf(), then hands these to the tree as one
 * probe. The tree is built over the key reference, so the part count and partial length that
 * PartCountScope sets on it change how the following tree calls compare, until the scope ends.
 * Range work first finds a start path (rangeStart) and an end path (rangeEnd), then counts, walks
 * or scans between them. Cursor moves read the record they land on through the RecordKeySource and
 * record the landing path in the caller's IndexPositionCache.
 */
#include "engine/table/record_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/exception.h"

namespace rk {

RecordIndex::RecordIndex(PageManager& pages, const IndexDef& definition, const FieldDefs& fields,
                         RecordKeySource* source)
    : m_pages(pages), m_fields(fields), m_source(source) {
    // Construction goes through the same path as a later definition change, so the key reference
    // and the tree always come from one definition.
    attachDefinition(definition);
}

void RecordIndex::attachDefinition(const IndexDef& definition) {
    // The new key reference is made before anything is replaced, so if its constructor throws, the
    // old definition, key reference and tree all stay in place.
    auto keyRef = std::make_unique<RecordKeyRef>(definition, m_fields, m_source);
    m_definition.assign(definition);
    // The old tree is released before the key reference it was built over is swapped out, and the
    // new tree is built over the new key reference.
    m_tree.reset();
    m_keyRef = std::move(keyRef);
    m_tree = std::make_unique<BTree>(m_pages, *m_keyRef, m_definition.rootPageNo());
}

// With a null id the ref vector stays empty; callers that pass null put nullptr in the probe's
// reference slot instead of using ref.
RecordIndex::Keys RecordIndex::keysOf(const uint8_t* record, const RecordId* id) const {
    Keys keys;
    keys.stored.resize(static_cast<size_t>(m_keyRef->storedKeySize()));
    keys.full.resize(static_cast<size_t>(m_keyRef->fullKeySize()));
    m_keyRef->makeStoredKey(record, keys.stored.data());
    m_keyRef->makeFullKey(record, keys.full.data());
    if (id != nullptr) {
        keys.ref.resize(RecordId::kStoredSize);
        id->store(keys.ref.data());
    }
    return keys;
}

// The new root goes into both the index's own copy and the caller's definition. Records are then
// inserted one at a time through insertKey, with one reused buffer.
void RecordIndex::build(int32_t sessionId, IndexDef& definition, RecordScanner* records) {
    const PageNo root = m_tree->createRoot(sessionId);
    m_definition.setRootPageNo(root);
    definition.setRootPageNo(root);
    if (records == nullptr)
        return;
    std::vector<uint8_t> record;
    RecordId id;
    while (records->nextRecord(record, id))
        insertKey(sessionId, record.data(), id);
}

void RecordIndex::drop(int32_t sessionId) {
    // The root page number is cleared only after the tree drop returns, so a throwing drop leaves
    // the old root recorded.
    m_tree->drop(sessionId, error::kIndexNoRootDrop);
    m_definition.setRootPageNo(kNoPage);
}

void RecordIndex::empty(int32_t sessionId) {
    // Unlike drop(), this keeps the definition's root page number.
    m_tree->empty(sessionId, error::kIndexNoRootEmpty);
}

void RecordIndex::rebuild(int32_t sessionId, IndexDef& definition, RecordScanner* records) {
    // The definitions get a new root page number, because build() creates a fresh root after the
    // drop.
    drop(sessionId);
    build(sessionId, definition, records);
}

void RecordIndex::insertKey(int32_t sessionId, const uint8_t* record, const RecordId& id) {
    const Keys keys = keysOf(record, &id);
    // The probe carries the reference along with both keys, so the entry's place among equal keys
    // follows from its RecordId.
    m_tree->insert(sessionId, {keys.stored.data(), keys.ref.data(), keys.full.data()}, error::kIndexNoRootInsert);
}

void RecordIndex::deleteKey(int32_t sessionId, const uint8_t* record, const RecordId& id) {
    const Keys keys = keysOf(record, &id);
    // The first error code is raised when the record has no entry, the second when the tree has no
    // root.
    m_tree->remove(sessionId, {keys.stored.data(), keys.ref.data(), keys.full.data()}, error::kIndexDeleteEntryMissing,
                   error::kIndexNoRootDelete);
}

void RecordIndex::updateKey(int32_t sessionId, const uint8_t* oldRecord, const uint8_t* newRecord, const RecordId& id,
                            int phase) {
    const Keys before = keysOf(oldRecord, &id);
    const Keys after = keysOf(newRecord, &id);
    // Equal full keys mean the entry would not move, so neither phase touches the tree. A phase
    // other than 0 or 1 also does nothing.
    if (m_keyRef->compareFull(before.full.data(), after.full.data()) == 0)
        return;
    if (phase == 1)
        m_tree->remove(sessionId, {before.stored.data(), before.ref.data(), before.full.data()},
                       error::kIndexUpdateEntryMissing, error::kIndexNoRootDelete);
    else if (phase == 0)
        m_tree->insert(sessionId, {after.stored.data(), after.ref.data(), after.full.data()},
                       error::kIndexNoRootInsert);
}

bool RecordIndex::findRecordPath(int32_t sessionId, const RecordId& id, const uint8_t* record, KeyPath& path) {
    const Keys keys = keysOf(record, &id);
    return m_tree->findEntry(sessionId, {keys.stored.data(), keys.ref.data(), keys.full.data()}, path,
                             error::kIndexNoRootPath);
}

// The path is cleared first and again on failure, so the caller finds it empty when every entry
// comes before. Otherwise the reference read back at the lower bound decides whether that entry is
// the record's own.
bool RecordIndex::findPosition(int32_t sessionId, const RecordId& id, const uint8_t* record, KeyPath& path) {
    const Keys keys = keysOf(record, &id);
    path.clear();
    if (!m_tree->lowerBound(sessionId, {keys.stored.data(), keys.ref.data(), keys.full.data()}, path,
                            error::kIndexNoRootSearch)) {
        path.clear();
        return false;
    }
    uint8_t ref[RecordId::kStoredSize];
    m_tree->readEntry(sessionId, path, nullptr, ref);
    return RecordId::load(ref) == id;
}

int64_t RecordIndex::getRecNo(int32_t sessionId, const RecordId& id, const uint8_t* record) {
    // The root is checked here because a record without an entry returns -1 instead of throwing.
    // positionOf counts from 0, so the first entry gives 1.
    if (!m_tree->hasRoot())
        throw Exception(error::kIndexNoRootRecNo);
    KeyPath path;
    if (!findRecordPath(sessionId, id, record, path))
        return -1;
    return m_tree->positionOf(sessionId, path) + 1;
}

RecordId RecordIndex::setRecNo(int32_t sessionId, int64_t n) {
    KeyPath path;
    // first() separates an empty index from an out-of-range n. Example: with 5 entries, n = 5
    // reads entry index 4, while n = 6 or n = 0 throws kRecNoPastIndexEnd.
    if (!m_tree->first(sessionId, path, error::kIndexNoRootRecNo))
        throw Exception(error::kRecNoOfEmptyIndex);
    if (n < 1 || !m_tree->entryAt(sessionId, n - 1, path, error::kIndexNoRootRecNo))
        throw Exception(error::kRecNoPastIndexEnd);
    uint8_t ref[RecordId::kStoredSize];
    m_tree->readEntry(sessionId, path, nullptr, ref);
    return RecordId::load(ref);
}

int64_t RecordIndex::entryCount(int32_t sessionId) {
    return m_tree->count(sessionId, error::kIndexNoRootRecNo);
}

// Equal, like any value outside the listed conditions, falls through to 0.
int RecordIndex::boundKind(SearchCondition condition) {
    switch (condition) {
        case SearchCondition::Greater:
        case SearchCondition::GreaterOrEqual:
            return -1;
        case SearchCondition::Less:
        case SearchCondition::LessOrEqual:
            return 1;
        case SearchCondition::Equal:
            break;
    }
    return 0;
}

// Example: fractions 0.25 and 0.6 over 1000 records give round(350) = 350. A negative difference
// or a NaN fails estimate > 0 and gives 0.
int64_t RecordIndex::estimateRangeCount(double lowerFraction, double upperFraction, int64_t recordCount) {
    const double estimate = std::round((upperFraction - lowerFraction) * static_cast<double>(recordCount));
    if (!(estimate > 0))
        return 0;
    return estimate > static_cast<double>(recordCount) ? recordCount : static_cast<int64_t>(estimate);
}

namespace {

// Uses the first `count` columns of a key reference for the life of the object, the last of them
// over `partialLength` characters when that is not -1.
class PartCountScope {
public:
    // Only the last column in use gets the partial length, and only when at least one column
    // remains in use after setPartCount. Otherwise m_partialPart stays -1 and the destructor
    // leaves the lengths alone.
    PartCountScope(RecordKeyRef& keyRef, int count, int32_t partialLength = RecordKeyRef::kWholeValue)
        : m_keyRef(keyRef), m_saved(keyRef.partCount()) {
        keyRef.setPartCount(count);
        if (partialLength != RecordKeyRef::kWholeValue && keyRef.partCount() > 0) {
            m_partialPart = keyRef.partCount() - 1;
            keyRef.setPartialLength(m_partialPart, partialLength);
        }
    }
    // Restoring in the destructor means an exception inside the scope still leaves the shared key
    // reference as it was.
    ~PartCountScope() {
        m_keyRef.setPartCount(m_saved);
        if (m_partialPart >= 0)
            m_keyRef.setPartialLength(m_partialPart, RecordKeyRef::kWholeValue);
    }
    // Copies are forbidden, since two objects would each restore the same key reference.
    PartCountScope(const PartCountScope&) = delete;
    PartCountScope& operator=(const PartCountScope&) = delete;

private:
    RecordKeyRef& m_keyRef;
    int m_saved;
    int m_partialPart = -1;
};

// A path standing behind the last entry of the tree.
KeyPath endOf(BTree& tree, int32_t sessionId) {
    // After the last entry, the path stands one past the end of its leaf (entryNo == entryCount),
    // which the range code reads as the end. When last() finds nothing, the path is returned as
    // last() left it.
    KeyPath path;
    if (tree.last(sessionId, path, error::kIndexNoRootSearch))
        ++path.leaf().entryNo;
    return path;
}

}  // namespace

// Both keys are made before the scope narrows the key reference. Only the comparison is limited to
// partCount columns.
int RecordIndex::compareRecordKeys(const uint8_t* a, const uint8_t* b, int partCount, int32_t partialLength) {
    const Keys x = keysOf(a, nullptr);
    const Keys y = keysOf(b, nullptr);
    PartCountScope parts(*m_keyRef, partCount, partialLength);
    return m_keyRef->compareFull(x.full.data(), y.full.data());
}

int RecordIndex::compareStoredKeys(int32_t sessionId, const uint8_t* a, const uint8_t* refA, const uint8_t* b,
                                   const uint8_t* refB, int partCount) {
    PartCountScope parts(*m_keyRef, partCount);
    // The tie break, passed only when the key reference reports truncated keys, carries both
    // entries' references so that compareStored can settle equal truncated prefixes.
    const TieBreak tie{sessionId, refA, nullptr, refB, nullptr};
    return m_keyRef->compareStored(a, b, m_keyRef->truncated() ? &tie : nullptr);
}

bool RecordIndex::storedKeyHasNull(const uint8_t* key, int partCount) const {
    const auto& parts = m_keyRef->parts();
    // A partCount of 0 or less means all parts, and larger counts are capped. Example: 3 parts
    // with partCount 5 checks 3. A non-zero byte at a part's stored offset counts as NULL.
    const size_t used = partCount <= 0 ? parts.size() : std::min(parts.size(), static_cast<size_t>(partCount));
    for (size_t i = 0; i < used; ++i) {
        if (key[parts[i].storedOffset] != 0)
            return true;
    }
    return false;
}

RecordIndex::PreparedBound RecordIndex::prepare(const RangeBound* bound) const {
    // The bound's keys are made once here, so meets() does not rebuild them for every entry it
    // checks.
    PreparedBound prepared;
    prepared.bound = bound;
    if (bound != nullptr)
        prepared.keys = keysOf(bound->record, nullptr);
    return prepared;
}

// A null bound accepts every entry. Otherwise the entry's stored key is compared with the bound's
// under the bound's part count and partial length. Example: LessOrEqual over one column, with an
// entry equal in that column, gives r = 0 and is met.
bool RecordIndex::meets(int32_t sessionId, const uint8_t* key, const uint8_t* ref, const PreparedBound& prepared) {
    const RangeBound* bound = prepared.bound;
    if (bound == nullptr)
        return true;
    PartCountScope parts(*m_keyRef, bound->partCount, bound->partialLength);
    const TieBreak tie{sessionId, ref, nullptr, nullptr, prepared.keys.full.data()};
    const int r = m_keyRef->compareStored(key, prepared.keys.stored.data(), m_keyRef->truncated() ? &tie : nullptr);
    switch (bound->condition) {
        case SearchCondition::Equal:
            return r == 0;
        case SearchCondition::Less:
            return r < 0;
        case SearchCondition::Greater:
            return r > 0;
        case SearchCondition::LessOrEqual:
            return r <= 0;
        case SearchCondition::GreaterOrEqual:
            return r >= 0;
    }
    return false;
}

void RecordIndex::scanRange(int32_t sessionId, const RangeBound* lower, const RangeBound* upper, bool forward,
                            const KeyPath* from, const std::function<bool(const RangeEntry&)>& visit) {
    if (!m_tree->hasRoot())
        throw Exception(error::kIndexNoRootSearch);
    // forward picks which prepared bound opens the walk and which one closes it.
    const PreparedBound low = prepare(lower);
    const PreparedBound high = prepare(upper);
    // The bound the walk starts from and the one that ends it.
    const PreparedBound& opening = forward ? low : high;
    const PreparedBound& closing = forward ? high : low;
    std::vector<uint8_t> key(static_cast<size_t>(m_keyRef->storedKeySize()));
    uint8_t ref[RecordId::kStoredSize];

    KeyPath path;
    bool positioned = false;
    // When the step past `from` runs off either end of the tree, nothing is left to visit.
    if (from != nullptr && !from->empty()) {
        path = *from;
        if (!(forward ? m_tree->next(sessionId, path) : m_tree->prior(sessionId, path)))
            return;
        m_tree->readEntry(sessionId, path, key.data(), ref);
        // Still short of the range: the walk starts at the range's own first (last) entry.
        positioned = meets(sessionId, key.data(), ref, opening);
    }
    if (!positioned) {
        path = forward ? rangeStart(sessionId, lower) : rangeEnd(sessionId, upper);
        if (path.empty())
            return;
        // Forward, a start path at or past its leaf's entry count means no entry meets the lower
        // bound. Backward, rangeEnd stands after the range's last entry, so the walk steps back
        // once inside the leaf. If it stands at entry 0 or past the count, prior() moves it to the
        // previous leaf instead.
        if (forward) {
            if (path.leaf().entryNo >= path.leaf().entryCount)
                return;
        } else if (path.leaf().entryNo > 0 && path.leaf().entryNo <= path.leaf().entryCount) {
            --path.leaf().entryNo;
        } else if (!m_tree->prior(sessionId, path)) {
            return;
        }
    }
    // searchLeaf feeds one leaf's entries from entryNo in the walk direction, and the callback
    // returns true to stop. `at` follows the entry number, so visit sees each entry's own path.
    // The closing bound is tested before visit, so the first entry outside the range ends the
    // whole scan.
    for (;;) {
        bool stop = false;
        KeyPath at = path;
        int32_t entryNo = path.leaf().entryNo;
        m_tree->searchLeaf(sessionId, path, entryNo, forward, [&](const uint8_t* entryKey, const uint8_t* entryRef) {
            at.leaf().entryNo = entryNo;
            entryNo += forward ? 1 : -1;
            if (!meets(sessionId, entryKey, entryRef, closing) ||
                !visit(RangeEntry{RecordId::load(entryRef), entryKey, entryRef, at})) {
                stop = true;
                return true;
            }
            return false;
        });
        if (stop)
            return;
        // On to the neighbouring leaf.
        path.leaf().entryNo = forward ? path.leaf().entryCount - 1 : 0;
        // Setting the path to the leaf's last (or first) entry makes next() (or prior()) land in
        // the adjacent leaf rather than inside this one.
        if (!(forward ? m_tree->next(sessionId, path) : m_tree->prior(sessionId, path)))
            return;
    }
}

// Example with keys 1,2,2,3: Greater 2 uses upperBound and starts at 3, while GreaterOrEqual 2
// uses lowerBound and starts at the first 2. The probe has no reference, and when nothing
// qualifies the end path is returned.
KeyPath RecordIndex::rangeStart(int32_t sessionId, const RangeBound* lower) {
    KeyPath path;
    if (lower == nullptr) {
        if (!m_tree->first(sessionId, path, error::kIndexNoRootSearch))
            return endOf(*m_tree, sessionId);
        return path;
    }
    const Keys keys = keysOf(lower->record, nullptr);
    PartCountScope parts(*m_keyRef, lower->partCount, lower->partialLength);
    const KeyProbe probe{keys.stored.data(), nullptr, keys.full.data()};
    const bool found = lower->condition == SearchCondition::Greater
                           ? m_tree->upperBound(sessionId, probe, path, error::kIndexNoRootSearch)
                           : m_tree->lowerBound(sessionId, probe, path, error::kIndexNoRootSearch);
    return found ? path : endOf(*m_tree, sessionId);
}

// Example with keys 1,2,2,3: LessOrEqual 2 uses upperBound and ends at 3, so both 2s are inside,
// while Less 2 uses lowerBound and ends at the first 2. Without an upper bound the range ends
// behind the last entry.
KeyPath RecordIndex::rangeEnd(int32_t sessionId, const RangeBound* upper) {
    if (upper == nullptr)
        return endOf(*m_tree, sessionId);
    const Keys keys = keysOf(upper->record, nullptr);
    PartCountScope parts(*m_keyRef, upper->partCount, upper->partialLength);
    const KeyProbe probe{keys.stored.data(), nullptr, keys.full.data()};
    KeyPath path;
    const bool found = upper->condition == SearchCondition::Less
                           ? m_tree->lowerBound(sessionId, probe, path, error::kIndexNoRootSearch)
                           : m_tree->upperBound(sessionId, probe, path, error::kIndexNoRootSearch);
    return found ? path : endOf(*m_tree, sessionId);
}

// Both ends come from the same search helpers as walkRange, so the count matches what a forward
// walk would visit.
int64_t RecordIndex::countRange(int32_t sessionId, const RangeBound* lower, const RangeBound* upper) {
    const KeyPath from = rangeStart(sessionId, lower);
    const KeyPath to = rangeEnd(sessionId, upper);
    return m_tree->countBetween(sessionId, from, to);
}

// The count is fixed before any visit and caps the walk, so no entry past the end path is read. A
// backward walk starts from the end path and first steps back onto the range's last entry.
int64_t RecordIndex::walkRange(int32_t sessionId, const RangeBound* lower, const RangeBound* upper, bool forward,
                               const std::function<bool(const RecordId&)>& visit) {
    KeyPath from = rangeStart(sessionId, lower);
    KeyPath to = rangeEnd(sessionId, upper);
    const int64_t count = m_tree->countBetween(sessionId, from, to);
    KeyPath path = forward ? from : to;
    if (!forward && count > 0) {
        // The end stands behind the range's last entry, possibly behind the last of its leaf.
        if (path.leaf().entryNo > 0)
            --path.leaf().entryNo;
        else if (!m_tree->prior(sessionId, path))
            return 0;
    }
    uint8_t ref[RecordId::kStoredSize];
    // A step that fails returns the number visited so far. A visit returning false counts itself
    // (visited + 1).
    for (int64_t visited = 0; visited < count; ++visited) {
        if (visited > 0 && !(forward ? m_tree->next(sessionId, path) : m_tree->prior(sessionId, path)))
            return visited;
        m_tree->readEntry(sessionId, path, nullptr, ref);
        if (!visit(RecordId::load(ref)))
            return visited + 1;
    }
    return count;
}

// Only Greater and GreaterOrEqual count as lower bounds, so Equal goes through rangeEnd. An empty
// path, or one past its leaf's last entry, gives 1.0.
double RecordIndex::boundFraction(int32_t sessionId, const RangeBound& bound) {
    const bool lower =
        bound.condition == SearchCondition::Greater || bound.condition == SearchCondition::GreaterOrEqual;
    const KeyPath path = lower ? rangeStart(sessionId, &bound) : rangeEnd(sessionId, &bound);
    if (path.empty() || path.leaf().entryNo >= path.leaf().entryCount)
        return 1.0;
    return path.fraction();
}

// Each entry is compared with the one before it under the narrowed part count. For a run a,a,a the
// second and third are visited, never the first. Swapping the buffers makes the current key the
// previous one without a copy.
void RecordIndex::forEachRepeatedKey(int32_t sessionId, int partCount,
                                     const std::function<void(const RecordId&)>& visit) {
    PartCountScope parts(*m_keyRef, partCount);
    KeyPath path;
    if (!m_tree->first(sessionId, path, error::kIndexNoRootSearch))
        return;
    std::vector<uint8_t> previousKey(static_cast<size_t>(m_keyRef->storedKeySize()));
    std::vector<uint8_t> key(previousKey.size());
    uint8_t previousRef[RecordId::kStoredSize];
    uint8_t ref[RecordId::kStoredSize];
    m_tree->readEntry(sessionId, path, previousKey.data(), previousRef);
    while (m_tree->next(sessionId, path)) {
        m_tree->readEntry(sessionId, path, key.data(), ref);
        const TieBreak tie{sessionId, previousRef, nullptr, ref, nullptr};
        if (m_keyRef->compareStored(previousKey.data(), key.data(), &tie) == 0)
            visit(RecordId::load(ref));
        previousKey.swap(key);
        std::memcpy(previousRef, ref, sizeof ref);
    }
}

// find with Equal and no reference matches any entry with the same key, including one belonging to
// the record itself. isKeyUniqueForUpdate avoids that case by returning early when the key is
// unchanged.
bool RecordIndex::isKeyUnique(int32_t sessionId, const uint8_t* record) {
    if (!m_definition.unique() && !m_definition.primary())
        return true;
    const Keys keys = keysOf(record, nullptr);
    KeyPath path;
    return !m_tree->find(sessionId, {keys.stored.data(), nullptr, keys.full.data()}, SearchCondition::Equal, path,
                         error::kIndexNoRootSearch);
}

bool RecordIndex::isKeyUniqueForUpdate(int32_t sessionId, const uint8_t* oldRecord, const uint8_t* newRecord) {
    const Keys before = keysOf(oldRecord, nullptr);
    const Keys after = keysOf(newRecord, nullptr);
    // An unchanged full key cannot clash with anything new, so the index is not searched.
    if (m_keyRef->compareFull(before.full.data(), after.full.data()) == 0)
        return true;
    return isKeyUnique(sessionId, newRecord);
}

bool RecordIndex::gotoNumber(int32_t sessionId, KeyPath& path, int64_t number) {
    return m_tree->gotoNumber(sessionId, number, path, error::kIndexNoRootPath);
}

// Throws when there is no source, the read fails, or the record is longer than the cursor's
// buffer. On success both BOF and EOF clear, and the cache records index, record, table version
// and path, so a later navigate() from this record skips the search.
NavigationResult RecordIndex::arrive(int32_t sessionId, NavigateRequest& request, int32_t tableVersion,
                                     IndexPositionCache& cache, const KeyPath& path) {
    uint8_t ref[RecordId::kStoredSize];
    m_tree->readEntry(sessionId, path, nullptr, ref);
    const RecordId id = RecordId::load(ref);
    if (m_source == nullptr || !m_source->readRecord(sessionId, id, m_readBuffer) ||
        m_readBuffer.size() > request.record.size())
        throw Exception(error::kIndexRecordUnreadable);
    std::copy(m_readBuffer.begin(), m_readBuffer.end(), request.record.begin());
    request.recordId = id;
    request.bof = false;
    request.eof = false;
    cache.indexId = m_definition.objectId();
    cache.recordId = id;
    cache.tableVersion = tableVersion;
    cache.path = path;
    return NavigationResult::Found;
}

NavigationResult RecordIndex::navigate(int32_t sessionId, NavigateRequest& request, int32_t tableVersion,
                                       IndexPositionCache& cache) {
    if (request.mode == NavigationDirection::Current)
        throw Exception(error::kIndexGetCurrent);
    if (!m_tree->hasRoot())
        throw Exception(error::kIndexNoRootNavigate);
    const bool forward = request.mode == NavigationDirection::Next;
    // Running off the end sets only the flag for the direction of travel.
    auto offEnd = [&] {
        if (forward) {
            request.eof = true;
            return NavigationResult::AfterLast;
        }
        request.bof = true;
        return NavigationResult::BeforeFirst;
    };
    KeyPath path;
    // Moving Next from BOF, or Prior from EOF, enters at the first (or last) entry. Moving Prior
    // from BOF, or Next from EOF, stays off the end.
    if ((forward && request.bof) || (!forward && request.eof)) {
        const bool any = forward ? m_tree->first(sessionId, path, error::kIndexNoRootNavigate)
                                 : m_tree->last(sessionId, path, error::kIndexNoRootNavigate);
        return any ? arrive(sessionId, request, tableVersion, cache, path) : offEnd();
    }
    if (request.bof || request.eof)
        return offEnd();
    // The cached path is reused only when index, record and table version all match and the path
    // is not empty. Otherwise the entry is searched for from the cursor's record buffer.
    if (cache.indexId == m_definition.objectId() && cache.recordId == request.recordId &&
        cache.tableVersion == tableVersion && !cache.path.empty()) {
        path = cache.path;
    } else if (request.record.empty() || !findRecordPath(sessionId, request.recordId, request.record.data(), path)) {
        return NavigationResult::NotFound;
    }
    const bool moved = forward ? m_tree->next(sessionId, path) : m_tree->prior(sessionId, path);
    return moved ? arrive(sessionId, request, tableVersion, cache, path) : offEnd();
}

NavigationResult RecordIndex::navigateByKey(int32_t sessionId, NavigateRequest& request, int32_t tableVersion,
                                            IndexPositionCache& cache) {
    if (request.mode == NavigationDirection::Current)
        throw Exception(error::kIndexGetCurrent);
    if (!m_tree->hasRoot())
        throw Exception(error::kIndexNoRootNavigate);
    if (request.record.empty())
        throw Exception(error::kIndexRecordUnreadable);
    // The probe has no reference, and find looks for strictly greater or strictly less keys, so
    // every entry whose key equals the buffer's key is skipped. The cache is not read here, only
    // written by arrive().
    const Keys keys = keysOf(request.record.data(), nullptr);
    const KeyProbe probe{keys.stored.data(), nullptr, keys.full.data()};
    const bool forward = request.mode == NavigationDirection::Next;
    KeyPath path;
    const bool found = m_tree->find(sessionId, probe, forward ? SearchCondition::Greater : SearchCondition::Less, path,
                                    error::kIndexNoRootNavigate);
    if (found)
        return arrive(sessionId, request, tableVersion, cache, path);
    if (forward) {
        request.eof = true;
        return NavigationResult::AfterLast;
    }
    request.bof = true;
    return NavigationResult::BeforeFirst;
}

void RecordIndex::checkIntegrity(int32_t sessionId) {
    // Raises kIndexNoRootCheck when the tree has no root.
    m_tree->checkIntegrity(sessionId, error::kIndexNoRootCheck);
}

}  // namespace rk
