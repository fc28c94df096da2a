/*
 * Plans and runs a filtered record search for a cursor. The constructor gathers scan conditions
 * from the key search, the filter expressions and the cursor's index range, then merges the
 * conditions on each index. It picks at most one index range (a lower and an upper bound) by a
 * page-cost estimate, or none when walking in the cursor's own order looks cheaper. findNext and
 * forEach walk that range or the cursor's order and pass each entry through candidate, which
 * applies key null checks, then the leftover index conditions, the expressions and the filter
 * callback on the record. Conjuncts answered by the chosen bounds are flagged covered on the
 * shared expression nodes while the object lives, and the destructor clears those flags.
 */
#include "engine/table/table_search.h"

#include <algorithm>
#include <memory>

#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/table/record_format.h"
#include "engine/table/scan_merge.h"
#include "engine/table/table_data.h"
#include "engine/types/data_types.h"

namespace rk {

namespace {

// Kinds that give a range its lower end. Equal bounds both sides, so it counts here and in
// boundsAbove.
bool boundsBelow(ScanKind kind) {
    return kind == ScanKind::Greater || kind == ScanKind::GreaterOrEqual || kind == ScanKind::Equal;
}

bool boundsAbove(ScanKind kind) {
    return kind == ScanKind::Less || kind == ScanKind::LessOrEqual || kind == ScanKind::Equal;
}

// Whether a record key that compares `r` with a condition's key meets the condition.
bool meetsKind(ScanKind kind, int r) {
    switch (kind) {
        case ScanKind::Equal:
            return r == 0;
        case ScanKind::Less:
            return r < 0;
        case ScanKind::Greater:
            return r > 0;
        case ScanKind::LessOrEqual:
            return r <= 0;
        case ScanKind::GreaterOrEqual:
            return r >= 0;
        case ScanKind::None:
            break;
    }
    // ScanKind::None puts no limit on the key, so it is always met.
    return true;
}

// Clamps a comparison result to -1, 0 or 1 before decideMerge sees it; e.g. sign(-7) is -1 and
// sign(12) is 1.
int sign(int value) {
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// Whether every conjunct of the expression is answered by an index condition (or it has none).
bool fullyCovered(Expression& expression) {
    // An empty expression, or one whose root alone is covered, needs no check on the record.
    if (expression.isEmpty() || expression.root()->covered())
        return true;
    const std::vector<ExprNode*> conjuncts = expression.conjuncts();
    return std::all_of(conjuncts.begin(), conjuncts.end(), [](ExprNode* node) { return node->covered(); });
}

bool contains(const std::vector<ExprNode*>& nodes, ExprNode* node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// The kept condition `kept` takes over what the dropped one promised: it stays a condition of its
// own (not one made from an expression) unless both were, and answers the dropped one's conjuncts
// too when it compares as many fields (the kept one is the stronger of the two).
void absorb(ScanSearchCondition& kept, const ScanSearchCondition& dropped, int32_t keptCount, int32_t droppedCount) {
    kept.setFromExpression(kept.fromExpression() && dropped.fromExpression());
    // A condition over a different number of fields answers different conjuncts, so only the
    // origin flag is merged.
    if (keptCount != droppedCount)
        return;
    for (ExprNode* conjunct : dropped.coveredConjuncts()) {
        if (!contains(kept.coveredConjuncts(), conjunct))
            kept.addCoveredConjunct(conjunct);
    }
    // If either condition rejects null key fields, the kept one rejects them too.
    kept.setNullsCompareFalse(kept.nullsCompareFalse() || dropped.nullsCompareFalse());
}

}  // namespace

// m_restart is set when asked, or when the cursor stands before its first record going forward or
// after its last going back; the walks then start from an end instead of the position.
TableSearch::TableSearch(TableData& table, TableCursor& cursor, const SearchOptions& options)
    : m_table(table),
      m_cursor(cursor),
      m_state(cursor.state()),
      m_options(options),
      m_sessionId(cursor.sessionId()),
      m_restart(options.restart || (options.forward ? m_state.bof : m_state.eof)) {
    // m_record holds one whole in-memory record; collect and positionIn test other buffers against
    // this size.
    m_record.resize(static_cast<size_t>(table.fieldDefs().memoryRecordSize()));
    // Order matters: addIndexConditions reads what collect put in m_conditions and m_expressions,
    // and plan needs the merged conditions from normalise.
    collect();
    addIndexConditions();
    if (!normalise()) {
        // A contradiction leaves no plan; findNext and forEach then return at once.
        m_empty = true;
        return;
    }
    plan();
}

// The expression nodes outlive the search, so the covered flags set in applyPlan are cleared here,
// and the record buffers checkRecord handed to the expressions are detached.
TableSearch::~TableSearch() {
    markCovered(false);
    for (Expression* expression : m_expressions)
        expression->setRecordBuffer({});
}

// Clearing also empties m_covered, so a second call with false changes nothing.
void TableSearch::markCovered(bool covered) {
    for (ExprNode* node : m_covered)
        node->setCovered(covered);
    if (!covered)
        m_covered.clear();
}

// --- Collecting --------------------------------------------------------------------------

void TableSearch::collect() {
    if (m_options.keySearch != nullptr)
        m_conditions.add(*m_options.keySearch);
    // Each non-null expression adds its own condition and is kept in m_expressions for
    // addIndexConditions, checking and the destructor.
    for (Expression* expression : {m_options.extra, m_state.filter, m_state.sqlFilter}) {
        if (expression == nullptr)
            continue;
        m_conditions.addExpression(expression);
        m_expressions.push_back(expression);
    }
    const int32_t indexId = m_state.indexId;
    // Without a cursor index there is no key range or DISTINCT position to add.
    if (indexId < 0)
        return;
    const auto addRangeEnd = [&](const KeyRangeEnd& end, ScanKind kind) {
        if (!end.present())
            return;
        std::span<const uint8_t> key = end.key;
        // A key longer than the cursor's key buffer is cut to that size; a size of zero or less
        // leaves it whole. E.g. a buffer of 16 and a 24-byte key keep the first 16 bytes.
        if (m_state.keyBufferSize > 0 && static_cast<size_t>(m_state.keyBufferSize) < key.size())
            key = key.first(static_cast<size_t>(m_state.keyBufferSize));
        m_conditions.add(ScanSearchCondition(kind, indexId, key, end.fieldCount, true));
    };
    addRangeEnd(m_state.rangeStart, m_state.rangeStart.exclusive ? ScanKind::Greater : ScanKind::GreaterOrEqual);
    addRangeEnd(m_state.rangeEnd, m_state.rangeEnd.exclusive ? ScanKind::Less : ScanKind::LessOrEqual);
    // A DISTINCT walk that resumes mid-way continues strictly past the scratch buffer's key over
    // the DISTINCT fields; a restart, either end, or a buffer shorter than a record adds no such
    // condition.
    if (m_state.distinctFieldCount > 0 && !m_restart && !m_state.bof && !m_state.eof &&
        m_state.scratchBuffer.size() >= m_record.size()) {
        m_conditions.add(ScanSearchCondition(m_options.forward ? ScanKind::Greater : ScanKind::Less, indexId,
                                             m_state.scratchBuffer, m_state.distinctFieldCount, true));
    }
}

void TableSearch::addIndexConditions() {
    const IndexDefs& definitions = m_table.indexDefs();
    // Temporary indexes follow only their own session's changes; the cursor's own index is used
    // whatever it is.
    const auto usable = [&](const IndexDef& index) {
        // An index needs at least one column and a root page to be searched.
        return index.columnCount() > 0 && index.rootPageNo() >= 0 &&
               (!index.temporary() || index.objectId() == m_state.indexId);
    };
    // Every expression is offered every usable index, so one expression may yield conditions on
    // several indexes.
    for (Expression* expression : m_expressions) {
        for (int i = 0; i < definitions.count(); ++i) {
            if (usable(definitions[i]))
                expression->addScanConditions(m_conditions, definitions[i]);
        }
    }
    // Conditions on indexes of two or more columns may take values for later columns. The inner
    // loop repeats until no expression extends the condition, since one extension can make another
    // possible.
    for (int32_t k = 0; k < m_conditions.count(); ++k) {
        ScanSearchCondition& condition = m_conditions.item(k);
        if (!condition.isIndexCondition())
            continue;
        const IndexDef* index = definitions.findById(condition.indexId());
        if (index == nullptr || index->columnCount() < 2)
            continue;
        for (bool extended = true; extended;) {
            extended = false;
            for (Expression* expression : m_expressions)
                extended = expression->addScanConditionValue(condition, *index) || extended;
        }
    }
}

// Leading index fields a condition compares: its own count when it lies between 1 and the index's
// column count, else all columns; an unknown index gives 0. E.g. on a 3-column index, count 0
// gives 3, count 2 gives 2, count 5 gives 3.
int32_t TableSearch::fieldCountOf(const ScanSearchCondition& condition) const {
    const IndexDef* index = m_table.indexDefs().findById(condition.indexId());
    const int32_t columns = index != nullptr ? index->columnCount() : 0;
    const int32_t count = condition.keyFieldCount();
    return count <= 0 || count > columns ? columns : count;
}

// Throws the given error when the index definition is gone, so callers get a reference and never
// test for null.
RecordIndex& TableSearch::indexOf(int32_t indexId, const ErrorDef& missing) {
    if (m_table.indexDefs().findById(indexId) == nullptr)
        throw Exception(missing);
    return m_table.indexManager().indexById(indexId);
}

// --- Normalising -------------------------------------------------------------------------

bool TableSearch::normalise() {
    // Index ids in the order their first condition appears, so the result keeps each index's
    // conditions together in that order.
    std::vector<int32_t> order;
    for (int32_t k = 0; k < m_conditions.count(); ++k) {
        const ScanSearchCondition& condition = m_conditions.item(k);
        if (condition.isIndexCondition() && std::find(order.begin(), order.end(), condition.indexId()) == order.end())
            order.push_back(condition.indexId());
    }
    ScanSearchConditionArray result;
    for (const int32_t indexId : order) {
        RecordIndex& index = indexOf(indexId, error::kSearchPlanIndexMissing);
        std::vector<std::unique_ptr<ScanSearchCondition>> kept;
        for (int32_t k = 0; k < m_conditions.count(); ++k) {
            if (m_conditions.isEmptySlot(k) || !m_conditions.item(k).isIndexCondition() ||
                m_conditions.item(k).indexId() != indexId)
                continue;
            // take empties slot k, so the final loop picks up only the conditions not handled
            // here.
            std::unique_ptr<ScanSearchCondition> b = m_conditions.take(k);
            const int32_t countB = fieldCountOf(*b);
            bool merged = false;
            for (std::unique_ptr<ScanSearchCondition>& a : kept) {
                // A prefix search compares fewer characters than its key holds: it stays apart.
                if (a->partialLength() >= 0 || b->partialLength() >= 0)
                    continue;
                const int32_t countA = fieldCountOf(*a);
                if (!canMerge(a->kind(), b->kind(), countA, countB))
                    continue;
                // Keys are compared over the shorter field count, so a two-field key and a
                // one-field key are compared only on the first field.
                const int r = sign(index.compareRecordKeys(a->key().data(), b->key().data(), std::min(countA, countB)));
                const MergeDecision decision = decideMerge(a->kind(), b->kind(), r, countA, countB);
                // b replaces a when the decision names it, or when the decision wants the shorter
                // or the longer condition and b is that one; with equal field counts a stays.
                const bool takeB =
                    decision == MergeDecision::KeepB || (decision == MergeDecision::KeepShorter && countB < countA) ||
                    ((decision == MergeDecision::KeepLonger || decision == MergeDecision::KeepLongerAsEqual) &&
                     countB > countA);
                switch (decision) {
                    // No record can meet both conditions, so the whole search is empty.
                    case MergeDecision::Empty:
                        return false;
                    // Both limits are needed; b is tried against the next kept condition and is
                    // kept alone if none merges.
                    case MergeDecision::Both:
                        continue;
                    default:
                        break;
                }
                // absorb runs before the move so the surviving condition takes over the dropped
                // one's flags and conjuncts.
                if (takeB) {
                    absorb(*b, *a, countB, countA);
                    a = std::move(b);
                } else {
                    absorb(*a, *b, countA, countB);
                }
                if (decision == MergeDecision::KeepLongerAsEqual)
                    a->setKind(ScanKind::Equal);
                merged = true;
                break;
            }
            if (!merged)
                kept.push_back(std::move(b));
        }
        // Exact duplicates: the same kind over the same fields with an equal key.
        for (size_t i = 0; i < kept.size(); ++i) {
            bool duplicate = false;
            // Each condition is compared only with earlier ones, so of equal conditions the first
            // stays and absorbs the later ones.
            for (size_t j = 0; j < i && !duplicate; ++j) {
                ScanSearchCondition& first = *kept[j];
                const ScanSearchCondition& second = *kept[i];
                const int32_t count = fieldCountOf(first);
                // Conditions of kind None are never dropped as duplicates.
                duplicate = first.kind() == second.kind() && first.kind() != ScanKind::None &&
                            count == fieldCountOf(second) && first.partialLength() == second.partialLength() &&
                            index.compareRecordKeys(first.key().data(), second.key().data(), count,
                                                    second.partialLength()) == 0;
                if (duplicate)
                    absorb(first, second, count, count);
            }
            if (!duplicate)
                result.add(std::move(*kept[i]));
        }
    }
    // Conditions not on an index follow the index ones, in their former order.
    for (int32_t k = 0; k < m_conditions.count(); ++k) {
        if (!m_conditions.isEmptySlot(k))
            result.add(std::move(*m_conditions.take(k)));
    }
    m_conditions = std::move(result);
    return true;
}

// --- Planning ----------------------------------------------------------------------------

std::optional<RangeBound> TableSearch::boundOf(const ScanSearchCondition* condition, bool lower) const {
    // No condition leaves that side of the range open.
    if (condition == nullptr)
        return std::nullopt;
    RangeBound bound;
    bound.record = condition->key().data();
    bound.partCount = fieldCountOf(*condition);
    bound.partialLength = condition->partialLength();
    const ScanKind kind = condition->kind();
    // An equality is walked as at least the key from below and at most the key from above; other
    // kinds are cast to SearchCondition by their numeric value.
    if (kind == ScanKind::Equal)
        bound.condition = lower ? SearchCondition::GreaterOrEqual : SearchCondition::LessOrEqual;
    else
        bound.condition = static_cast<SearchCondition>(kind);
    return bound;
}

// Estimates the page reads needed to walk a group's range. The first lower and the first upper
// bound in the group set the range, and recordsNeeded reports whether records must be read as well
// as index entries.
double TableSearch::rangeCost(const std::vector<const ScanSearchCondition*>& group, bool& recordsNeeded) {
    const ScanSearchCondition* lower = nullptr;
    const ScanSearchCondition* upper = nullptr;
    std::vector<ExprNode*> answered;
    for (const ScanSearchCondition* condition : group) {
        if (lower == nullptr && boundsBelow(condition->kind()))
            lower = condition;
        if (upper == nullptr && boundsAbove(condition->kind()))
            upper = condition;
    }
    // Conjuncts the two bounds answer; an expression condition made only of these needs no record.
    for (const ScanSearchCondition* bound : {lower, upper}) {
        if (bound != nullptr)
            answered.insert(answered.end(), bound->coveredConjuncts().begin(), bound->coveredConjuncts().end());
    }
    const int32_t indexId = group.front()->indexId();
    RecordIndex& index = indexOf(indexId, error::kSearchPlanIndexMissing);
    const int64_t records = m_table.recordManager().recordCount();
    const std::optional<RangeBound> low = boundOf(lower, true);
    const std::optional<RangeBound> high = boundOf(upper, false);
    // A missing low end counts as fraction 0 and a missing high end as 1, so an open side spans to
    // that end of the index.
    const double lowFraction = low ? index.boundFraction(m_sessionId, *low) : 0.0;
    const double highFraction = high ? index.boundFraction(m_sessionId, *high) : 1.0;
    const auto n = static_cast<double>(RecordIndex::estimateRangeCount(lowFraction, highFraction, records));
    // An index entry is its stored key plus a record reference.
    const double entrySize = index.keyRef().storedKeySize() + RecordKeyRef::kRefSize;
    const double recordSize = m_table.fieldDefs().diskRecordSize();
    const double pageData = m_table.pageManager() != nullptr ? m_table.pageManager()->pageDataSize() : 0.0;
    // Without a page manager or a page size, costs stay in bytes rather than pages.
    const double perPage = pageData > 0 ? pageData : 1.0;

    const bool otherIndex = m_state.indexId >= 0 && m_state.indexId != indexId;
    // A filter callback sees whole records, and a range on another index than the cursor's needs
    // records to order the results.
    recordsNeeded = static_cast<bool>(m_state.filterCallback) || otherIndex;
    // Any other index condition not made from an expression, or an expression with a conjunct the
    // bounds do not answer, needs the record checked; the loop stops at the first such case.
    for (int32_t k = 0; k < m_conditions.count() && !recordsNeeded; ++k) {
        const ScanSearchCondition& other = m_conditions.item(k);
        if (&other == lower || &other == upper)
            continue;
        if (other.isIndexCondition()) {
            recordsNeeded = !other.fromExpression();
        } else if (Expression* expression = other.expression(); expression != nullptr && !expression->isEmpty()) {
            const std::vector<ExprNode*> conjuncts = expression->conjuncts();
            recordsNeeded = !std::all_of(conjuncts.begin(), conjuncts.end(),
                                         [&](ExprNode* node) { return contains(answered, node); });
        }
    }
    // E.g. 1000 entries of 20 bytes on 4000-byte pages cost 5; reading records of 200 bytes adds
    // 50, and another index than the cursor's adds the entry cost once more.
    double cost = n * entrySize / perPage;
    if (recordsNeeded)
        cost += n * recordSize / perPage;
    if (otherIndex)
        cost += n * entrySize / perPage;
    return cost;
}

void TableSearch::plan() {
    std::vector<const ScanSearchCondition*> candidates;
    for (int32_t k = 0; k < m_conditions.count(); ++k) {
        const ScanSearchCondition& condition = m_conditions.item(k);
        if (!condition.isIndexCondition())
            continue;
        // Walking in the cursor's own index order leaves only that index's ranges to choose.
        if (m_options.ownOrder && m_state.indexId >= 0 && condition.indexId() != m_state.indexId)
            continue;
        candidates.push_back(&condition);
    }
    // The only index condition, on the cursor's index, is chosen alone, and without an estimate:
    // its range is walked in the cursor's own order from where a scan of that order would start,
    // and ends no later, so no scan can be cheaper.
    if (candidates.size() == 1 && candidates.front()->indexId() == m_state.indexId) {
        applyPlan({candidates.front()});
        return;
    }
    std::vector<const ScanSearchCondition*> chosen;
    double chosenCost = 0;
    bool recordsNeeded = false;
    // An equality on a one-column unique, primary or autoincrement index is chosen alone.
    for (const ScanSearchCondition* condition : candidates) {
        const IndexDef* index = m_table.indexDefs().findById(condition->indexId());
        if (condition->kind() != ScanKind::Equal || index == nullptr || index->columnCount() != 1 ||
            condition->partialLength() >= 0)
            continue;
        const FieldDef* field = m_table.fieldDefs().fieldByName(index->column(0).fieldName);
        // When the field is not found, only the unique and primary flags count.
        if (index->unique() || index->primary() || (field != nullptr && isAutoIncColumnType(field->columnType()))) {
            chosen = {condition};
            break;
        }
    }
    if (!chosen.empty()) {
        chosenCost = rangeCost(chosen, recordsNeeded);
    } else {
        // Each condition, with the next one when that bounds the same index, against the best so
        // far, which starts at the table's record count.
        chosenCost = static_cast<double>(m_table.recordManager().recordCount());
        for (size_t i = 0; i < candidates.size(); ++i) {
            std::vector<const ScanSearchCondition*> group{candidates[i]};
            // Only neighbouring conditions on the same index are paired, which works because
            // normalise keeps each index's conditions together.
            if (i + 1 < candidates.size() && candidates[i + 1]->indexId() == candidates[i]->indexId())
                group.push_back(candidates[++i]);
            bool needed = false;
            const double cost = rangeCost(group, needed);
            // Only a strictly cheaper range wins, so one costing as much as the table's record
            // count is not chosen.
            if (cost < chosenCost) {
                chosenCost = cost;
                chosen = group;
            }
        }
    }
    // A scan in the cursor's own order from its position may still be cheaper.
    const PageManager* pages = m_table.pageManager();
    if (!chosen.empty() && pages != nullptr && pages->pageDataSize() != 0 && !m_options.ownOrder) {
        const int64_t records = m_table.recordManager().recordCount();
        int64_t left = records;
        // Without a restart only the records left in the walk's direction count; a negative
        // position estimate counts all of them. E.g. 1000 records with the position at 300 leave
        // 700 forward or 300 backward.
        if (!m_restart) {
            const int64_t at = m_table.recordManager().approxRecordNo(m_sessionId, m_state.position);
            if (at >= 0)
                left = m_options.forward ? records - at : at;
        }
        // With a cursor index the scan is counted in records; in physical order it is counted in
        // pages of records.
        const double scan = m_state.indexId >= 0 ? static_cast<double>(left)
                                                 : static_cast<double>(left) * m_table.fieldDefs().diskRecordSize() /
                                                       pages->pageDataSize();
        // An empty choice means walking the cursor's own order.
        if (scan < chosenCost)
            chosen.clear();
    }
    applyPlan(chosen);
}

void TableSearch::applyPlan(const std::vector<const ScanSearchCondition*>& chosen) {
    for (const ScanSearchCondition* condition : chosen) {
        if (m_lower == nullptr && boundsBelow(condition->kind()))
            m_lower = condition;
        if (m_upper == nullptr && boundsAbove(condition->kind()))
            m_upper = condition;
    }
    if (m_lower != nullptr || m_upper != nullptr) {
        // The range's index comes from the lower bound, else the upper; both are on the same index
        // since they come from one group.
        m_rangeIndexId = (m_lower != nullptr ? m_lower : m_upper)->indexId();
        m_rangeKind = m_rangeIndexId == m_state.indexId ? RangeKind::CursorIndex : RangeKind::OtherIndex;
    }
    ScanSearchConditionArray kept;
    for (int32_t k = 0; k < m_conditions.count(); ++k) {
        std::unique_ptr<ScanSearchCondition> condition = m_conditions.take(k);
        const ScanSearchCondition* address = condition.get();
        const bool bound = address == m_lower || address == m_upper;
        // Expression-made index conditions that are not bounds are dropped, because the expression
        // they came from still checks the record.
        if (condition->isIndexCondition() && !bound && condition->fromExpression())
            continue;
        ScanSearchCondition& moved = kept.add(std::move(*condition));
        // The array keeps its own object: the bounds follow it.
        if (address == m_lower)
            m_lower = &moved;
        if (address == m_upper)
            m_upper = &moved;
    }
    m_conditions = std::move(kept);
    // m_upper is skipped when it is the same object as m_lower, so an equality's conjuncts and
    // null check are recorded once.
    for (const ScanSearchCondition* bound : {m_lower, m_upper}) {
        if (bound == nullptr || (bound == m_upper && m_upper == m_lower))
            continue;
        for (ExprNode* conjunct : bound->coveredConjuncts()) {
            // Only nodes not already covered are flagged and listed, so the destructor clears only
            // the flags this object set.
            if (!conjunct->covered()) {
                conjunct->setCovered(true);
                m_covered.push_back(conjunct);
            }
        }
        if (bound->nullsCompareFalse())
            m_nullChecks.push_back(bound);
    }
    // What each record still needs: index conditions that are not bounds, and expressions whose
    // conjuncts the bounds do not all answer.
    for (int32_t k = 0; k < m_conditions.count(); ++k) {
        const ScanSearchCondition& condition = m_conditions.item(k);
        if (condition.isIndexCondition()) {
            if (&condition != m_lower && &condition != m_upper)
                m_indexChecks.push_back(&condition);
        } else if (Expression* expression = condition.expression();
                   expression != nullptr && !fullyCovered(*expression)) {
            m_expressionChecks.push_back(expression);
        }
    }
    // A record is read when anything checks it, or to order results when the range lies on another
    // index than the cursor's.
    m_needRecord = !m_indexChecks.empty() || !m_expressionChecks.empty() || static_cast<bool>(m_state.filterCallback) ||
                   (m_rangeKind == RangeKind::OtherIndex && m_state.indexId >= 0);
}

// --- Checking ----------------------------------------------------------------------------

bool TableSearch::candidate(const RecordId& id, const uint8_t* key, std::span<const uint8_t> record) {
    if (key != nullptr && !m_nullChecks.empty()) {
        RecordIndex& index = indexOf(m_rangeIndexId, error::kSearchScanIndexMissing);
        for (const ScanSearchCondition* bound : m_nullChecks) {
            // A null among a bound's compared fields fails that bound's condition, and the stored
            // key shows it without reading the record.
            if (index.storedKeyHasNull(key, fieldCountOf(*bound)))
                return false;
        }
    }
    if (!m_needRecord)
        return true;
    if (record.empty()) {
        // m_readId is cleared before the read and set after it, so it names the record in m_record
        // only when the read succeeded.
        m_readId.reset();
        // A record that cannot be read is skipped rather than raising an error.
        if (!m_table.readRecord(m_sessionId, id, m_record))
            return false;
        m_readId = id;
        record = m_record;
    }
    return checkRecord(id, record);
}

bool TableSearch::checkRecord(const RecordId& id, std::span<const uint8_t> record) {
    for (const ScanSearchCondition* condition : m_indexChecks) {
        RecordIndex& index = indexOf(condition->indexId(), error::kSearchScanIndexMissing);
        const int32_t count = fieldCountOf(*condition);
        // A null field among the compared ones fails a condition that treats nulls as false,
        // before any key comparison.
        if (condition->nullsCompareFalse()) {
            const auto& parts = index.keyRef().parts();
            for (int32_t p = 0; p < count && p < static_cast<int32_t>(parts.size()); ++p) {
                if (isFieldNull(record, parts[static_cast<size_t>(p)].fieldNo))
                    return false;
            }
        }
        // The partial length, when set, limits the comparison to a prefix of the key.
        const int r =
            index.compareRecordKeys(record.data(), condition->key().data(), count, condition->partialLength());
        if (!meetsKind(condition->kind(), r))
            return false;
    }
    for (Expression* expression : m_expressionChecks) {
        expression->setRecordBuffer(record);
        // A null truth value counts as false.
        if (!truthOf(expression->getValue()).value_or(false))
            return false;
    }
    if (m_state.filterCallback) {
        // The callback gets a copy it may change; beforeWrite runs on that copy on both the normal
        // and the exception path.
        m_copy.assign(record.begin(), record.end());
        bool accepted = false;
        try {
            accepted = m_state.filterCallback(m_copy, id);
        } catch (...) {
            m_table.beforeWrite(m_copy);
            throw;
        }
        m_table.beforeWrite(m_copy);
        return accepted;
    }
    return true;
}

// --- Walking -----------------------------------------------------------------------------

bool TableSearch::readCurrent(std::vector<uint8_t>& record) {
    // False when the record at the cursor's position cannot be read.
    return m_table.readRecord(m_sessionId, m_state.position, record);
}

// Returns the key path to start a walk from. An empty path means from the index's end in the
// walk's direction, and no value means no record follows.
std::optional<KeyPath> TableSearch::positionIn(RecordIndex& index) {
    if (m_restart)
        return KeyPath{};
    // The record as stored, else (it is gone) the image the cursor still holds.
    const uint8_t* record = nullptr;
    if (readCurrent(m_current))
        record = m_current.data();
    else if (m_state.recordBuffer.size() >= m_record.size())
        record = m_state.recordBuffer.data();
    else
        return KeyPath{};
    KeyPath path;
    // When the entry is not found, findPosition still leaves in path the place the entry would
    // take.
    if (index.findPosition(m_sessionId, m_state.position, record, path))
        return path;
    // Not in the index: the walk goes on from where its entry would be.
    if (path.empty())
        return m_options.forward ? std::nullopt : std::optional<KeyPath>(KeyPath{});
    if (!m_options.forward)
        return path;
    // Forward, the walk is given the entry before the would-be place, or the start when none
    // precedes it.
    KeyPath before = path;
    if (index.tree().prior(m_sessionId, before))
        return before;
    return KeyPath{};
}

// Walks in the cursor's order, by its index or physically, from its position or from an end on
// restart; returns false only when visit stops the walk.
bool TableSearch::walkOwnOrder(const Visitor& visit) {
    bool ended = true;
    if (m_state.indexId >= 0) {
        RecordIndex& index = indexOf(m_state.indexId, error::kSearchScanIndexMissing);
        const std::optional<KeyPath> from = positionIn(index);
        if (!from)
            return true;
        index.scanRange(m_sessionId, nullptr, nullptr, m_options.forward, &*from, [&](const RangeEntry& entry) {
            // Rejected entries return true so the scan goes on.
            if (!candidate(entry.id, nullptr, {}))
                return true;
            ended = visit(entry.id, &entry.path);
            return ended;
        });
        return ended;
    }
    const NavigationDirection direction = m_options.forward ? NavigationDirection::Next : NavigationDirection::Prior;
    NavigationRequest request{direction, m_state.position, m_record};
    // On restart the record manager goes to the first or last record; later steps move on from the
    // record just read.
    request.goFirst = m_restart && m_options.forward;
    request.goLast = m_restart && !m_options.forward;
    for (;;) {
        m_readId.reset();
        m_table.recordManager().getRecord(m_sessionId, request);
        if (request.result != NavigationResult::Found)
            return true;
        request.goFirst = request.goLast = false;
        const RecordId id = request.recordId;
        m_readId = id;
        if (candidate(id, nullptr, m_record) && !visit(id, nullptr))
            return false;
        request.buffer = m_record;
    }
}

// fromPosition starts at the cursor's position, which is used only when the range lies on the
// cursor's own index; otherwise the whole range is walked.
bool TableSearch::walkRange(bool fromPosition, const Visitor& visit) {
    RecordIndex& index = indexOf(m_rangeIndexId, error::kSearchScanIndexMissing);
    const std::optional<RangeBound> low = boundOf(m_lower, true);
    const std::optional<RangeBound> high = boundOf(m_upper, false);
    std::optional<KeyPath> from = KeyPath{};
    if (fromPosition && m_rangeKind == RangeKind::CursorIndex)
        from = positionIn(index);
    if (!from)
        return true;
    const bool own = m_rangeKind == RangeKind::CursorIndex;
    bool ended = true;
    index.scanRange(m_sessionId, low ? &*low : nullptr, high ? &*high : nullptr, m_options.forward, &*from,
                    [&](const RangeEntry& entry) {
                        if (!candidate(entry.id, entry.key, {}))
                            return true;
                        // Key paths are passed on only for the cursor's index; for another index
                        // visit gets null.
                        ended = visit(entry.id, own ? &entry.path : nullptr);
                        return ended;
                    });
    return ended;
}

// Scans the whole range on an index other than the cursor's and keeps the accepted record that
// comes first after the cursor's position in the cursor's order, since the range's own order says
// nothing about that order.
std::optional<RecordId> TableSearch::nearestInOtherRange() {
    RecordIndex& rangeIndex = indexOf(m_rangeIndexId, error::kSearchScanIndexMissing);
    const int32_t cursorIndexId = m_state.indexId;
    const bool physical = cursorIndexId < 0;
    const bool forward = m_options.forward;
    RecordManager& records = m_table.recordManager();
    // Comparing positions needs the cursor's record; when it cannot be read the error names the
    // index, page and item.
    if (!m_restart && !physical && !readCurrent(m_current)) {
        throw Exception(forward ? error::kSearchPositionForward : error::kSearchPositionBackward, cursorIndexId,
                        m_state.position.pageNo, m_state.position.itemNo);
    }
    RecordIndex* cursorIndex = physical ? nullptr : &indexOf(cursorIndexId, error::kSearchScanIndexMissing);
    const int cursorParts = physical ? 0 : static_cast<int>(cursorIndex->keyRef().parts().size());
    // Records before `b` in the cursor's order: by their keys in its index, then by id; in
    // physical order by the record manager.
    const auto before = [&](const RecordId& a, const std::vector<uint8_t>& recordA, const RecordId& b,
                            const std::vector<uint8_t>& recordB) {
        if (physical)
            return records.compareRecordIds(a, b) < 0;
        const int r = cursorIndex->compareRecordKeys(recordA.data(), recordB.data(), cursorParts);
        // Equal keys are ordered by record id, so any two distinct records compare one way.
        return r != 0 ? r < 0 : compareRecordIds(a, b) < 0;
    };
    // One equality on a one-column index lists its records by id: in physical order the first
    // that follows the position is the nearest.
    const ScanSearchCondition* only = m_lower == m_upper ? m_lower : nullptr;
    const bool early = physical && records.idsFollowPhysicalOrder() && only != nullptr &&
                       only->kind() == ScanKind::Equal && !only->nullsCompareFalse() &&
                       rangeIndex.keyRef().parts().size() == 1;
    // A plain move that walks the whole range from the start leaves the bitmap computed.
    const bool fill = m_restart && physical && !early && m_options.extra == nullptr && m_options.keySearch == nullptr;
    std::vector<RecordId> accepted;

    std::optional<RecordId> best;
    std::vector<uint8_t> bestRecord;
    bool stopped = false;
    const std::optional<RangeBound> low = boundOf(m_lower, true);
    const std::optional<RangeBound> high = boundOf(m_upper, false);
    // The early case walks in the search's direction and stops at its first follower; otherwise
    // the range is walked forward to its end.
    rangeIndex.scanRange(m_sessionId, low ? &*low : nullptr, high ? &*high : nullptr, early ? forward : true, nullptr,
                         [&](const RangeEntry& entry) {
                             if (!candidate(entry.id, entry.key, {}))
                                 return true;
                             // Ids are noted before the position test, which every entry passes on
                             // a restart anyway.
                             if (fill)
                                 accepted.push_back(entry.id);
                             // With a cursor index the checks have read the record into m_record.
                             const bool follows =
                                 m_restart || (forward ? before(m_state.position, m_current, entry.id, m_record)
                                                       : before(entry.id, m_record, m_state.position, m_current));
                             if (!follows)
                                 return true;
                             if (early) {
                                 best = entry.id;
                                 stopped = true;
                                 return false;
                             }
                             // Keeps the nearest follower: the earliest going forward, the latest
                             // going back.
                             if (!best || (forward ? before(entry.id, m_record, *best, bestRecord)
                                                   : before(*best, bestRecord, entry.id, m_record))) {
                                 best = entry.id;
                                 // In physical order only ids are compared, so the record need not
                                 // be kept.
                                 if (!physical)
                                     bestRecord = m_record;
                             }
                             return true;
                         });
    // The bitmap is built only when the scan ran to its end; an id whose number falls outside the
    // 32-bit range empties it.
    if (fill && !stopped) {
        const int64_t span = m_table.physicalRecordSpan();
        if (span >= 0 && span <= INT32_MAX) {
            RecordBitmap& bitmap = m_state.bitmap;
            bitmap.start(static_cast<int32_t>(span), false, m_table.changeCount());
            for (const RecordId& id : accepted) {
                const int64_t number = m_table.recordIdToNumber(id);
                if (number < 0 || number > INT32_MAX) {
                    bitmap.clear();
                    break;
                }
                bitmap.include(static_cast<int32_t>(number));
            }
        }
    }
    return best;
}

// --- Results -----------------------------------------------------------------------------

std::optional<RecordId> TableSearch::findNext() {
    // At the end in the walk's direction, with no restart, nothing follows.
    if (m_empty || (!m_restart && (m_options.forward ? m_state.eof : m_state.bof)))
        return std::nullopt;
    if (m_rangeKind == RangeKind::OtherIndex)
        return nearestInOtherRange();
    std::optional<RecordId> found;
    // Stops at the first accepted record, which the cursor-order walks reach first.
    const Visitor stopAtFirst = [&](const RecordId& id, const KeyPath*) {
        found = id;
        return false;
    };
    if (m_rangeKind == RangeKind::CursorIndex)
        walkRange(true, stopAtFirst);
    else
        walkOwnOrder(stopAtFirst);
    return found;
}

// Visits every accepted record in walk order until visit returns false, and returns false only
// then. Another index's range is walked in that index's order.
bool TableSearch::forEach(const std::function<bool(const RecordId& id, const KeyPath* path)>& visit,
                          bool thinDistinct) {
    if (m_empty)
        return true;
    // Thinning reads entries by key path, so it needs the cursor's index, a forward walk and a
    // range that yields paths, which one on another index does not.
    const bool thin = thinDistinct && m_state.distinctFieldCount > 0 && m_state.indexId >= 0 &&
                      m_rangeKind != RangeKind::OtherIndex && m_options.forward;
    if (!thin) {
        if (m_rangeKind == RangeKind::None)
            return walkOwnOrder(visit);
        return walkRange(false, visit);
    }
    // Only the first accepted record of each run of equal keys over the DISTINCT fields counts.
    RecordIndex& index = indexOf(m_state.indexId, error::kSearchScanIndexMissing);
    std::vector<uint8_t> last(static_cast<size_t>(index.keyRef().storedKeySize()));
    std::vector<uint8_t> key(last.size());
    uint8_t lastRef[RecordId::kStoredSize];
    uint8_t ref[RecordId::kStoredSize];
    bool haveLast = false;
    const Visitor first = [&](const RecordId& id, const KeyPath* path) {
        index.tree().readEntry(m_sessionId, *path, key.data(), ref);
        // Keys are compared over the DISTINCT fields only; an entry equal to the last one visited
        // is skipped and the walk goes on.
        if (haveLast && index.compareStoredKeys(m_sessionId, last.data(), lastRef, key.data(), ref,
                                                m_state.distinctFieldCount) == 0)
            return true;
        // The swap keeps both buffers allocated; key's old contents are overwritten by the next
        // read.
        last.swap(key);
        std::copy(std::begin(ref), std::end(ref), std::begin(lastRef));
        haveLast = true;
        return visit(id, path);
    };
    if (m_rangeKind == RangeKind::None)
        return walkOwnOrder(first);
    return walkRange(false, first);
}

}  // namespace rk
