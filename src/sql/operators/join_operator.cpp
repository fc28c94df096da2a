/*
 * Merges two inputs that are ordered by their key columns and returns one joined row per call. The
 * constructor lays out the left columns, then the right ones, resolves the key pairs and orders
 * both inputs. executeInputs() chooses which input is walked once, and first() builds a fresh
 * MergeState from that choice. produce() is a state machine over MergeState. Each call first takes
 * the step left over from the row it produced last, so both inputs stay on that row until next().
 * Columns and the ON expression read the inputs through currentSource(), which gives NULL for the
 * missing side of an unmatched row.
 */
#include "sql/operators/join_operator.h"

#include <algorithm>

#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"

namespace rk {

// The walk of the merge. Side A is the input walked once (the smaller one of an inner or full
// join), side B the one whose groups of equal keys are walked again for every A row of the key.
struct JoinOperator::MergeState {
    // Merge compares the A and B keys. Group walks the B rows whose key equals the current A row's
    // key. Flush walks that group again to produce the B rows that no A row matched. Done ends the
    // walk and makes eof() true.
    enum class Phase : uint8_t { Merge, Group, Flush, Done };
    // What the next call does before looking for a row: the step after the row it produced.
    enum class Pending : uint8_t { None, AdvanceA, AdvanceB, AdvanceBInGroup, EndOfA, AdvanceBFlush };

    RelationalOperator* a = nullptr;
    RelationalOperator* b = nullptr;
    const std::vector<int32_t>* aKeys = nullptr;
    const std::vector<int32_t>* bKeys = nullptr;
    bool keepA = false;  // A rows without partner are produced (B columns NULL)
    bool keepB = false;
    Phase phase = Phase::Merge;
    Pending pending = Pending::None;
    // True once the current A row has produced a pair. advanceA() resets it, so an unmatched outer
    // A row is produced only once.
    bool aMatched = false;
    // The group of B rows sharing one key: where it starts, its key, which rows found a partner.
    SavedPosition groupStart;
    std::vector<Variant> groupKey;
    std::vector<bool> groupMatched;
    // Indexes groupMatched and restarts at 0 each time B is restored to groupStart.
    size_t groupIndex = 0;
    // The row produced: which side is missing.
    bool aMissing = false;
    bool bMissing = false;
    std::vector<Variant> aValues;
    std::vector<Variant> bValues;
};

JoinOperator::JoinOperator(std::unique_ptr<RelationalOperator> left, std::unique_ptr<RelationalOperator> right,
                           std::unique_ptr<Expression> on, const std::vector<ColumnName>& leftKeys,
                           const std::vector<ColumnName>& rightKeys, bool natural, JoinType type)
    : RelationalOperator(Kind::Join, std::move(left), std::move(right)), m_type(type), m_on(std::move(on)) {
    // An empty ON counts as none, so an inner join with no keys and an empty ON becomes CROSS
    // below.
    if (m_on && m_on->isEmpty())
        m_on.reset();
    for (int32_t i = 0; i < m_left->columnCount(); ++i)
        addColumn(linkTo(*m_left, i));
    // Output columns [0, m_leftColumnCount) come from the left input and the rest from the right.
    // Key resolution tells the sides apart by this split.
    m_leftColumnCount = columnCount();
    for (int32_t i = 0; i < m_right->columnCount(); ++i)
        addColumn(linkTo(*m_right, i));
    if (natural)
        resolveNatural();
    else
        resolveKeys(leftKeys, rightKeys);
    // With no key columns, every key list is empty and compares equal. All of B then forms one
    // group that is walked again for each A row, which gives the product.
    if (m_type == JoinType::Inner && m_leftKeys.empty() && !m_on)
        m_type = JoinType::Cross;
    if (!m_leftKeys.empty()) {
        orderInput(*m_left, m_leftKeys);
        orderInput(*m_right, m_rightKeys);
    }
}

JoinOperator::~JoinOperator() {
    m_on.reset();
}

void JoinOperator::resolveNatural() {
    // Each left column pairs only with the first right column of the same name. Keys are stored as
    // the inputs' own column numbers (sourceColumn).
    for (int32_t l = 0; l < m_leftColumnCount; ++l) {
        for (int32_t r = m_leftColumnCount; r < columnCount(); ++r) {
            if (!sameName(m_columns[static_cast<size_t>(l)].name, m_columns[static_cast<size_t>(r)].name))
                continue;
            m_leftKeys.push_back(m_columns[static_cast<size_t>(l)].sourceColumn);
            m_rightKeys.push_back(m_columns[static_cast<size_t>(r)].sourceColumn);
            unhideDown(*this, l);
            unhideDown(*this, r);
            break;
        }
    }
}

void JoinOperator::resolveKeys(const std::vector<ColumnName>& leftKeys, const std::vector<ColumnName>& rightKeys) {
    if (leftKeys.size() != rightKeys.size())
        throw Exception(error::kJoinKeyListsDiffer, static_cast<int>(leftKeys.size()),
                        static_cast<int>(rightKeys.size()));
    for (size_t i = 0; i < leftKeys.size(); ++i) {
        std::vector<int32_t> first;
        // findField searches all output columns, so a name found exactly once may be on either
        // side. Its number against m_leftColumnCount decides which side.
        const int firstCount = findField(leftKeys[i].name, leftKeys[i].qualifier, false, first, true);
        if (firstCount != 1)
            throw Exception(error::kJoinLeftKeyInvalid, m_tableName, leftKeys[i].name, static_cast<int>(i), firstCount);
        std::vector<int32_t> second;
        const int secondCount = findField(rightKeys[i].name, rightKeys[i].qualifier, false, second, true);
        if (secondCount != 1)
            throw Exception(error::kJoinRightKeyInvalid, m_tableName, rightKeys[i].name, static_cast<int>(i),
                            secondCount);
        int32_t l = first.front();
        int32_t r = second.front();
        // Example with 3 left columns: l=1 and r=4 pass as they are, and l=4 and r=1 are swapped
        // to 1 and 4.
        if ((l < m_leftColumnCount) == (r < m_leftColumnCount))
            throw Exception(error::kJoinKeysSameInput, leftKeys[i].name, rightKeys[i].name, l, r);
        if (l >= m_leftColumnCount)
            std::swap(l, r);
        m_leftKeys.push_back(m_columns[static_cast<size_t>(l)].sourceColumn);
        m_rightKeys.push_back(m_columns[static_cast<size_t>(r)].sourceColumn);
    }
}

void JoinOperator::executeInputs(bool needCursor) {
    if (m_on)
        m_on->bindToOperator(this, m_outerOperator, m_outerCursor);
    RelationalOperator::executeInputs(needCursor);
    m_swapped = false;
    // Only inner and full joins are swapped, and a tie keeps the left input as A. Example: a left
    // input of 1000 rows and a right input of 10 rows set m_swapped, and the right input is walked
    // once.
    if ((m_type == JoinType::Inner || m_type == JoinType::Full) && m_right->getRecordCount() < m_left->getRecordCount())
        m_swapped = true;  // the smaller input is walked once; the columns stay where they are
}

bool JoinOperator::currentSource(int32_t number, RelationalOperator*& source, int32_t& sourceColumn) const {
    if (!RelationalOperator::currentSource(number, source, sourceColumn))
        return false;
    // Before first() there is no walk, so the base answer stands.
    if (!m_merge)
        return true;
    // When swapped, A is the right input, so the side is found by pointer and not by column
    // number.
    const bool fromA = source == m_merge->a;
    return !(fromA ? m_merge->aMissing : m_merge->bMissing);
}

// ---- The merge -----------------------------------------------------------------------------------

void JoinOperator::first() {
    // A new state each time, so first() restarts the walk from the first row of both inputs.
    m_merge = std::make_unique<MergeState>();
    MergeState& m = *m_merge;
    m.a = m_swapped ? m_right.get() : m_left.get();
    m.b = m_swapped ? m_left.get() : m_right.get();
    m.aKeys = m_swapped ? &m_rightKeys : &m_leftKeys;
    m.bKeys = m_swapped ? &m_leftKeys : &m_rightKeys;
    const bool keepLeft = m_type == JoinType::Left || m_type == JoinType::Full;
    const bool keepRight = m_type == JoinType::Right || m_type == JoinType::Full;
    // keepA and keepB follow whichever input became A or B, so the kept side stays the one the
    // join type names.
    m.keepA = m_swapped ? keepRight : keepLeft;
    m.keepB = m_swapped ? keepLeft : keepRight;
    m.a->goFirst();
    m.b->goFirst();
    produce();
}

void JoinOperator::next() {
    if (m_merge)
        produce();
}

bool JoinOperator::eof() {
    return !m_merge || m_merge->phase == MergeState::Phase::Done;
}

int64_t JoinOperator::recordCount() {
    // Example with no keys: 3 and 4 rows give 12.
    if (m_leftKeys.empty())
        return m_left->getRecordCount() * m_right->getRecordCount();
    return 0;
}

bool JoinOperator::readKeys(RelationalOperator& side, const std::vector<int32_t>& keys, std::vector<Variant>& values) {
    // Every key is read even after a NULL, so values always holds the whole list. A false result
    // keeps the row out of every group.
    values.resize(keys.size());
    bool anyNull = false;
    for (size_t i = 0; i < keys.size(); ++i) {
        side.getValue(keys[i], values[i]);
        anyNull = anyNull || values[i].isNull();
    }
    return !anyNull;
}

int JoinOperator::compareKeys(const std::vector<Variant>& a, const std::vector<Variant>& b) const {
    const MergeState& m = *m_merge;
    for (size_t i = 0; i < a.size(); ++i) {
        CompareResult result;
        try {
            // A failure is rethrown as 10328 with the A and B key names at position i. This needs
            // m_merge, so it works only during a walk.
            result = a[i].compare(b[i]);
        } catch (const Exception& failure) {
            throw Exception(error::kJoinCompareFailed, m.a->column((*m.aKeys)[i]).name, m.b->column((*m.bKeys)[i]).name,
                            failure.message());
        }
        if (result == CompareResult::Less)
            return -1;
        if (result == CompareResult::Greater)
            return 1;
    }
    return 0;
}

bool JoinOperator::onHolds() {
    return !m_on || m_on->getBooleanValue();
}

void JoinOperator::produce() {
    using Phase = MergeState::Phase;
    using Pending = MergeState::Pending;
    MergeState& m = *m_merge;
    RelationalOperator& a = *m.a;
    RelationalOperator& b = *m.b;
    // emit() only records the produced row's missing sides and the step for the next call. The
    // inputs stay on the row so its columns can be read.
    const auto emit = [&](bool aMissing, bool bMissing, Pending then) {
        m.aMissing = aMissing;
        m.bMissing = bMissing;
        m.pending = then;
    };
    const auto advanceA = [&] {
        a.goNext();
        m.aMatched = false;
    };
    // The A row of the group is done: the next A row with the group's key walks the group again;
    // otherwise the group's B rows without partner are produced (when kept) and the merge goes on.
    const auto endOfA = [&] {
        // advanceA() also clears aMatched. aValues serves as scratch here, and Merge reads it
        // again before using it.
        advanceA();
        std::vector<Variant>& keys = m.aValues;
        // If the next A row has the same key, B goes back to the group start and Group walks it
        // again. groupMatched is kept, so a B row matched by any A row stays matched. Example: A
        // keys 5,5 and B keys 5,5 give four pairs.
        if (!a.isEof() && readKeys(a, *m.aKeys, keys) && compareKeys(keys, m.groupKey) == 0) {
            b.restorePosition(m.groupStart);
            m.groupIndex = 0;
            return;
        }
        // Group stopped with B past the group. With keepB, the group is walked once more in Flush,
        // which also ends with B past the group.
        if (m.keepB) {
            b.restorePosition(m.groupStart);
            m.groupIndex = 0;
            m.phase = Phase::Flush;
        } else {
            m.phase = Phase::Merge;
        }
    };
    const auto inGroup = [&] {
        // A B row with a NULL key, or the end of B, ends the group.
        return !b.isEof() && readKeys(b, *m.bKeys, m.bValues) && compareKeys(m.bValues, m.groupKey) == 0;
    };

    // Takes the step left over from the previous row. The inputs stayed on that row until now.
    switch (m.pending) {
        case Pending::None:
            break;
        case Pending::AdvanceA:
            advanceA();
            break;
        case Pending::AdvanceB:
            b.goNext();
            break;
        case Pending::AdvanceBInGroup:
        case Pending::AdvanceBFlush:
            b.goNext();
            ++m.groupIndex;
            break;
        case Pending::EndOfA:
            endOfA();
            break;
    }
    m.pending = Pending::None;

    while (true) {
        switch (m.phase) {
            case Phase::Done:
                return;
            case Phase::Merge: {
                const bool aEof = a.isEof();
                const bool bEof = b.isEof();
                if (aEof && bEof) {
                    m.phase = Phase::Done;
                    return;
                }
                const bool aKeyed = !aEof && readKeys(a, *m.aKeys, m.aValues);
                const bool bKeyed = !bEof && readKeys(b, *m.bKeys, m.bValues);
                int order = 0;
                // Order of checks: an A row with a NULL key comes first and leaves unmatched, then
                // a B row with a NULL key. Once one input has ended, every remaining row of the
                // other is unmatched. Example: A key NULL and B key 3 give -1.
                if (!aEof && !aKeyed)
                    order = -1;  // a NULL key matches nothing
                else if (!bEof && !bKeyed)
                    order = 1;
                else if (bEof)
                    order = -1;
                else if (aEof)
                    order = 1;
                else
                    order = compareKeys(m.aValues, m.bValues);
                if (order < 0) {
                    if (m.keepA && !m.aMatched) {
                        emit(false, true, Pending::AdvanceA);
                        return;
                    }
                    advanceA();
                } else if (order > 0) {
                    if (m.keepB) {
                        emit(true, false, Pending::AdvanceB);
                        return;
                    }
                    b.goNext();
                } else {
                    // Equal keys open a group. Its start is saved so that later A rows with this
                    // key can walk it again.
                    m.groupStart = b.savePosition();
                    m.groupKey = m.bValues;
                    m.groupMatched.clear();
                    m.groupIndex = 0;
                    m.aMatched = false;
                    m.phase = Phase::Group;
                }
                break;
            }
            case Phase::Group: {
                if (!inGroup()) {
                    // The group is done for this A row. An outer A row for which ON failed on
                    // every B row is produced alone first.
                    if (m.keepA && !m.aMatched) {
                        emit(false, true, Pending::EndOfA);
                        return;
                    }
                    endOfA();
                    break;
                }
                // The first A row to walk the group grows the flags, one per B row.
                if (m.groupMatched.size() <= m.groupIndex)
                    m.groupMatched.resize(m.groupIndex + 1, false);
                // Clears the previous row's missing flags before ON is evaluated. ON reads the
                // columns through currentSource() and would otherwise see a side as NULL.
                m.aMissing = false;
                m.bMissing = false;
                if (onHolds()) {
                    m.groupMatched[m.groupIndex] = true;
                    m.aMatched = true;
                    emit(false, false, Pending::AdvanceBInGroup);
                    return;
                }
                b.goNext();
                ++m.groupIndex;
                break;
            }
            case Phase::Flush: {
                if (!inGroup()) {
                    m.phase = Phase::Merge;
                    break;
                }
                // A B row whose flag is unset, or lies beyond the flags, matched no A row of the
                // group.
                if (m.groupIndex >= m.groupMatched.size() || !m.groupMatched[m.groupIndex]) {
                    emit(true, false, Pending::AdvanceBFlush);
                    return;
                }
                b.goNext();
                ++m.groupIndex;
                break;
            }
        }
    }
}

}  // namespace rk
