/*
 * Combines two input operators as UNION, INTERSECT or EXCEPT. The constructor checks the operation
 * and calls pairColumns. pairColumns decides which left and right result columns correspond,
 * unhides them in the inputs and adds one output column per pair; without ALL it also marks every
 * output column as the DISTINCT list. executeInputs orders both inputs of INTERSECT and EXCEPT
 * before they run. first() creates the MergeState and rewinds both inputs, and first(), next() and
 * eof() then follow either the UNION path or the merge path in seek(), where compareRows reads the
 * paired values into the MergeState buffers.
 */
#include "sql/operators/union_operator.h"

#include <algorithm>

#include "engine/base/error_codes.h"
#include "engine/base/exception.h"
#include "engine/expr/expr_node.h"

namespace rk {

namespace {

// The result column of `op` named `name` (display name first, then name), or -1.
int32_t resultColumnNamed(const RelationalOperator& op, const std::vector<int32_t>& columns, std::string_view name) {
    // Display names are searched across all columns before plain names, so a display-name match on
    // a later column beats a plain-name match on an earlier one: with column 3 displayed as
    // "total" and column 5 named "total", the result is 3. Matching is whatever sameName decides.
    for (const int32_t number : columns) {
        if (sameName(op.column(number).displayName, name))
            return number;
    }
    for (const int32_t number : columns) {
        if (sameName(op.column(number).name, name))
            return number;
    }
    return -1;
}

// The display name when it is non-empty, otherwise the plain name.
const std::string& shownName(const FieldLink& link) {
    return link.displayName.empty() ? link.name : link.displayName;
}

}  // namespace

// A null m_merge means the walk has not started: next() then does nothing and eof() reports true.
struct UnionOperator::MergeState {
    // UNION ALL: the left input, then the right one.
    bool onRight = false;
    // Reused by every compareRows call; readRow resizes each buffer to the number of pairs.
    std::vector<Variant> leftValues;
    std::vector<Variant> rightValues;
};

UnionOperator::UnionOperator(std::unique_ptr<RelationalOperator> left, std::unique_ptr<RelationalOperator> right,
                             std::vector<std::string> correspondingBy, bool distinct, bool corresponding,
                             SetOperation operation)
    : RelationalOperator(Kind::Union, std::move(left), std::move(right)),
      m_correspondingBy(std::move(correspondingBy)),
      m_unionDistinct(distinct),
      m_corresponding(corresponding),
      m_operation(operation) {
    // The check compares the unsigned underlying values, so only a value above Except (2) can fail
    // it.
    if (static_cast<uint8_t>(operation) > static_cast<uint8_t>(SetOperation::Except))
        throw Exception(error::kUnionTypeInvalid, static_cast<int>(operation));
    // Pairing runs here so the output columns exist as soon as the operator is built.
    pairColumns();
}

UnionOperator::~UnionOperator() = default;

void UnionOperator::pairColumns() {
    // A second call keeps the columns already made; without this, addColumn would add them again.
    if (m_paired)
        return;
    RelationalOperator& left = *m_left;
    RelationalOperator& right = *m_right;
    const std::vector<int32_t> leftShown = left.resultColumns();
    const std::vector<int32_t> rightShown = right.resultColumns();
    m_leftColumns.clear();
    m_rightColumns.clear();
    // A CORRESPONDING BY list takes precedence over the CORRESPONDING flag. Pairs follow the
    // list's order, and a name missing from either side is skipped. The constructor throws only
    // when no name pairs: the list {a, x, b}, with x only on the left, pairs a and b.
    if (!m_correspondingBy.empty()) {
        for (const std::string& name : m_correspondingBy) {
            const int32_t l = resultColumnNamed(left, leftShown, name);
            const int32_t r = resultColumnNamed(right, rightShown, name);
            if (l >= 0 && r >= 0) {
                m_leftColumns.push_back(l);
                m_rightColumns.push_back(r);
            }
        }
        if (m_leftColumns.empty())
            throw Exception(error::kUnionCorrespondingByEmpty, static_cast<int>(m_correspondingBy.size()));
    } else if (m_corresponding) {
        // CORRESPONDING pairs in left order, looking up each left column's shown name among the
        // right's result columns. Left columns with no match are dropped.
        for (const int32_t l : leftShown) {
            const int32_t r = resultColumnNamed(right, rightShown, shownName(left.column(l)));
            if (r >= 0) {
                m_leftColumns.push_back(l);
                m_rightColumns.push_back(r);
            }
        }
        if (m_leftColumns.empty())
            throw Exception(error::kUnionNoCorrespondingColumns, static_cast<int>(leftShown.size()));
    } else {
        // Positional pairing needs equal, non-zero counts and pairs column i with column i.
        if (leftShown.size() != rightShown.size())
            throw Exception(error::kUnionColumnCountsDiffer, static_cast<int>(leftShown.size()),
                            static_cast<int>(rightShown.size()));
        if (leftShown.empty())
            throw Exception(error::kUnionNoCorrespondingColumns, 0);
        m_leftColumns = leftShown;
        m_rightColumns = rightShown;
    }
    for (size_t i = 0; i < m_leftColumns.size(); ++i) {
        // Both inputs must expose a paired column so its values can be read during the walk.
        unhideDown(left, m_leftColumns[i]);
        unhideDown(right, m_rightColumns[i]);
        FieldLink link = linkTo(left, m_leftColumns[i]);
        const FieldLink& other = right.column(m_rightColumns[i]);
        link.name = shownName(left.column(m_leftColumns[i]));
        link.displayName = link.name;
        // The output column copies the left link but takes the larger size so values from either
        // side fit: left 10 and right 20 give 20.
        link.size = std::max(link.size, other.size);
        link.hidden = false;
        addColumn(std::move(link));
    }
    // Without ALL, every output column goes into the distinct list, and the list text joins their
    // names with ';', as in "a;b".
    if (m_unionDistinct) {
        m_distinct = true;
        m_distinctColumns.clear();
        std::string names;
        for (int32_t i = 0; i < columnCount(); ++i) {
            m_distinctColumns.push_back(i);
            if (!names.empty())
                names += ';';
            names += m_columns[static_cast<size_t>(i)].name;
        }
        m_distinctList = names;
    }
    m_paired = true;
}

void UnionOperator::executeInputs(bool needCursor) {
    // The merge in seek() relies on both inputs being sorted in the same pair order, so ordering
    // must be set before the base class executes them.
    if (m_operation != SetOperation::Union) {
        // INTERSECT and EXCEPT walk both inputs in the order of their paired columns.
        orderInput(*m_left, m_leftColumns);
        orderInput(*m_right, m_rightColumns);
    }
    RelationalOperator::executeInputs(needCursor);
}

bool UnionOperator::currentSource(int32_t number, RelationalOperator*& source, int32_t& sourceColumn) const {
    // MergeState::onRight is only set on the UNION path, so INTERSECT and EXCEPT always read
    // output columns through the base mapping to the left input.
    if (m_merge && m_merge->onRight && number < static_cast<int32_t>(m_rightColumns.size())) {
        source = m_right.get();
        sourceColumn = m_rightColumns[static_cast<size_t>(number)];
        return true;
    }
    return RelationalOperator::currentSource(number, source, sourceColumn);
}

void UnionOperator::readRow(RelationalOperator& side, const std::vector<int32_t>& columns,
                            std::vector<Variant>& values) {
    // values[i] receives the current value of pair i from this side.
    values.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        side.getValue(columns[i], values[i]);
}

// Compares pair by pair and lets the first unequal pair decide: left (1,"b") against right (1,"c")
// gives -1. A comparison failure is rethrown with both column names.
int UnionOperator::compareRows() {
    MergeState& m = *m_merge;
    readRow(*m_left, m_leftColumns, m.leftValues);
    readRow(*m_right, m_rightColumns, m.rightValues);
    for (size_t i = 0; i < m.leftValues.size(); ++i) {
        CompareResult result;
        try {
            result = m.leftValues[i].compare(m.rightValues[i]);
        } catch (const Exception& failure) {
            throw Exception(error::kUnionCompareFailed, m_left->column(m_leftColumns[i]).name,
                            m_right->column(m_rightColumns[i]).name, failure.message());
        }
        if (result == CompareResult::Less)
            return -1;
        if (result == CompareResult::Greater)
            return 1;
    }
    return 0;
}

void UnionOperator::first() {
    // Replacing the state on every first() lets the walk restart from scratch.
    m_merge = std::make_unique<MergeState>();
    m_left->goFirst();
    m_right->goFirst();
    if (m_operation == SetOperation::Union) {
        // An empty left input starts the walk on the right at once.
        m_merge->onRight = m_left->isEof();
        return;
    }
    seek();
}

void UnionOperator::next() {
    if (!m_merge)
        return;
    if (m_operation == SetOperation::Union) {
        // UNION takes left rows until the left is exhausted, then right rows. Duplicates are not
        // removed here.
        if (m_merge->onRight) {
            m_right->goNext();
        } else {
            m_left->goNext();
            m_merge->onRight = m_left->isEof();
        }
        return;
    }
    // INTERSECT ALL and EXCEPT ALL use up one right row for each left row they pair with it;
    // without ALL the right row stays, so every equal left row meets it.
    m_left->goNext();
    seek();
}

void UnionOperator::seek() {
    const bool all = !m_unionDistinct;
    // The loop advances whichever input is behind, like a merge of two ascending lists. It stops
    // on a left row that belongs to the result, or at the end of the left input.
    while (!m_left->isEof()) {
        // With the right input used up, EXCEPT keeps every remaining left row, and INTERSECT can
        // match none, so it discards them.
        if (m_right->isEof()) {
            if (m_operation == SetOperation::Except)
                return;
            m_left->goNext();
            continue;
        }
        const int order = compareRows();
        // The right row is smaller, so it can match no later left row either.
        if (order > 0) {
            m_right->goNext();
            continue;
        }
        if (order < 0) {
            // A left row smaller than the current right row is absent from the right input: EXCEPT
            // keeps it and INTERSECT skips it.
            if (m_operation == SetOperation::Except)
                return;
            m_left->goNext();
            continue;
        }
        // With ALL, equal rows consume one right row each. With left 5,5,5 and right 5,5,
        // INTERSECT ALL returns two 5s, and with right 5 alone, EXCEPT ALL keeps two.
        if (m_operation == SetOperation::Intersect) {
            if (all)
                m_right->goNext();
            return;
        }
        // EXCEPT: a left row the right input holds is dropped.
        if (all)
            m_right->goNext();
        m_left->goNext();
    }
}

bool UnionOperator::eof() {
    if (!m_merge)
        return true;
    if (m_operation == SetOperation::Union)
        return m_merge->onRight && m_right->isEof();
    return m_left->isEof();
}

int64_t UnionOperator::recordCount() {
    // Only UNION ALL has a known count, the sum of both inputs; every other case returns 0.
    if (m_operation == SetOperation::Union && !m_unionDistinct)
        return m_left->getRecordCount() + m_right->getRecordCount();
    return 0;
}

}  // namespace rk
