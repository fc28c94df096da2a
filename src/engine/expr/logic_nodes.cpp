/*
 * Evaluates truth-valued expression nodes to three-valued results and turns suitable ones into
 * index scan conditions. Each getValue() computes an std::optional<bool>, with nullopt for
 * UNKNOWN, through private helpers, then stores it with setTruth() and returns m_value.
 * ComparisonNode sends a plain comparison through compareWith() and applyComparison(), a
 * quantified one over the rows of a subquery, and a LIKE-derived prefix through a compiled
 * pattern; BooleanNode dispatches by operator and negates the NOT forms at the end. For index use,
 * indexOperands() finds the cursor column and value side, canUseIndex() screens index and column,
 * and addScanConditions() or addScanConditionValue() write the converted key into a record image.
 * Compiled LIKE patterns and the IN cache are per-node state, which BooleanNode::prepare() clears.
 */
#include "engine/expr/logic_nodes.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/expr/subquery_node.h"
#include "engine/expr/value_nodes.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

// The answer of `op` for a comparison result, under a NULL rule.
std::optional<bool> applyComparison(ExprOperator op, CompareResult result, NullComparison nulls) {
    // NULL outcomes are settled first: the Unknown rule yields UNKNOWN and the False rule yields
    // false. Under any other rule a NULL sorts below every value, so FirstNull becomes Less,
    // SecondNull becomes Greater and BothNull becomes Equal before the operator is applied. E.g.
    // NULL <= 5 under that rule: FirstNull becomes Less, and <= answers true.
    switch (result) {
        case CompareResult::FirstNull:
        case CompareResult::SecondNull:
        case CompareResult::BothNull:
            if (nulls == NullComparison::Unknown) {
                return std::nullopt;
            }
            if (nulls == NullComparison::False) {
                return false;
            }
            result = result == CompareResult::FirstNull    ? CompareResult::Less
                     : result == CompareResult::SecondNull ? CompareResult::Greater
                                                           : CompareResult::Equal;
            break;
        default:
            break;
    }
    // Operators not listed fall to the last case, which answers true unless the result is Greater,
    // the rule for <=.
    switch (op) {
        case ExprOperator::Equal:
            return result == CompareResult::Equal;
        case ExprOperator::NotEqual:
            return result != CompareResult::Equal;
        case ExprOperator::Greater:
            return result == CompareResult::Greater;
        case ExprOperator::Less:
            return result == CompareResult::Less;
        case ExprOperator::GreaterOrEqual:
            return result != CompareResult::Less;
        default:
            return result != CompareResult::Greater;
    }
}

// For LIKE, text includes the character large-object types as well as the string types.
bool isTextType(StorageType type) {
    return isStringType(type) || type == StorageType::Clob || type == StorageType::WideClob;
}

bool isWideTextType(StorageType type) {
    return isWideStorageType(type) || type == StorageType::WideClob;
}

// Whether values of type `common` (in which a comparison meets the column) are ordered as the
// values of the column itself, so that the column's index order answers the comparison.
bool sameOrder(StorageType column, StorageType common) {
    // Types are grouped in families: a column keeps its order only when the common type is of its
    // own family. E.g. an integer column met in a string common type is rejected, since as text
    // '10' sorts before '9'.
    if (isNumericType(column)) {
        return isNumericType(common);
    }
    if (isStringType(column)) {
        return isStringType(common);
    }
    if (isDateTimeType(column)) {
        return isDateTimeType(common);
    }
    return column == StorageType::Logical && common == StorageType::Logical;
}

// Characters (code points) of a text value.
int32_t characterCount(const Variant& text) {
    int32_t count = 0;
    // Wide text counts the UTF-16 units that are not low surrogates, so a surrogate pair counts
    // once. Narrow text counts the UTF-8 bytes that are not continuation bytes (10xxxxxx), so the
    // two bytes of "é" count as 1.
    if (text.isWideString()) {
        const std::u16string wide = text.asWideString();
        for (char16_t unit : wide) {
            count += unit < 0xDC00 || unit > 0xDFFF;
        }
    } else {
        for (char byte : text.asString()) {
            count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        }
    }
    return count;
}

// In a descending index column the key order is reversed, so the scan direction flips: x < 5
// becomes a Greater scan there. Equal, and any operator not listed, give an Equal scan.
ScanKind scanKind(ExprOperator op, bool descending) {
    switch (op) {
        case ExprOperator::Less:
            return descending ? ScanKind::Greater : ScanKind::Less;
        case ExprOperator::Greater:
            return descending ? ScanKind::Less : ScanKind::Greater;
        case ExprOperator::LessOrEqual:
            return descending ? ScanKind::GreaterOrEqual : ScanKind::LessOrEqual;
        case ExprOperator::GreaterOrEqual:
            return descending ? ScanKind::LessOrEqual : ScanKind::GreaterOrEqual;
        default:
            return ScanKind::Equal;
    }
}

// Whether the column may serve column `columnNo` of `index` at all: the index is one this cursor's
// session may use, the column is the index column asked for and no BLOB.
bool columnServesIndex(const FieldNode& column, const IndexDef& index, int columnNo) {
    // Rejects a column number outside the index, a node that is not a cursor column, and a column
    // without a field definition before any of their members are used.
    if (columnNo < 0 || columnNo >= index.columnCount() || !column.isCursorColumn() || column.fieldDef() == nullptr) {
        return false;
    }
    // A temporary index belongs to one session, and the cursors of other sessions may not search
    // it.
    if (index.temporary() && index.ownerSessionId() != column.cursor()->sessionId()) {
        return false;
    }
    return !isBlobStorageType(column.storageType()) &&
           sameName(index.column(columnNo).fieldName, column.fieldDef()->name());
}

// A zeroed record image of the cursor, for a key.
MemoryBlock emptyKey(const CursorBinding& cursor) {
    // The buffer is at least one byte long, so a record size of 0 still yields a non-empty block.
    return MemoryBlock(std::max(cursor.recordSize(), 1));
}

FieldNode* asField(ExprNode* node) {
    return dynamic_cast<FieldNode*>(node);
}

// The value side must stay fixed for the whole scan: either a constant, or a bound column of an
// outer query.
bool isIndexValueSide(ExprNode* node) {
    if (dynamic_cast<ConstantNode*>(node)) {
        return true;
    }
    const FieldNode* field = asField(node);
    return field && field->isBound() && field->isOuter();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ComparisonNode

ComparisonNode::ComparisonNode(ExprOperator op, Ptr left, Ptr right, Quantifier quantifier)
    : ExprNode(op), m_quantifier(quantifier) {
    // Rejects a non-comparison operator or a missing child. Also rejects a quantifier whose right
    // side is not a subquery, because evaluateQuantified() casts child 1 to SubqueryNode.
    if (!isComparisonOperator(op) || !left || !right ||
        (quantifier != Quantifier::None && !dynamic_cast<SubqueryNode*>(right.get()))) {
        throw Exception(error::kUnknownComparisonOperator, operatorDisplayName(op));
    }
    m_children.push_back(std::move(left));
    m_children.push_back(std::move(right));
}

// The copy shares the compiled LIKE pattern with the original through the shared_ptr instead of
// compiling it again.
ComparisonNode::ComparisonNode(const ComparisonNode& other)
    : ExprNode(other),
      m_quantifier(other.m_quantifier),
      m_nulls(other.m_nulls),
      m_likePattern(other.m_likePattern),
      m_compiledLike(other.m_compiledLike),
      m_compiledWide(other.m_compiledWide) {}

// Dropping the compiled pattern makes evaluateLikePrefix() compile the new text on its next call.
void ComparisonNode::setLikePattern(std::string pattern) {
    m_likePattern = std::move(pattern);
    m_compiledLike.reset();
}

void ComparisonNode::prepare() {
    ExprNode::prepare();
    // A wide text constant compared with an ANSI text column is turned into ANSI text once.
    for (int side = 0; side < 2; ++side) {
        const auto* column = asField(m_children[static_cast<size_t>(side)].get());
        auto* constant = dynamic_cast<ConstantNode*>(m_children[static_cast<size_t>(1 - side)].get());
        // The loop tries the column on each side, so Name = N'abc' and N'abc' = Name are treated
        // alike. Only a constant that faces a narrow string column is converted.
        if (column && constant && isStringType(column->storageType()) && !isWideStorageType(column->storageType()) &&
            constant->value().isWideString()) {
            constant->mutableValue().convertTo(StorageType::String);
        }
    }
}

std::optional<bool> ComparisonNode::compareWith(const Variant& left, const Variant& right) const {
    // Whole numbers of any integer types compare as 64-bit integers, as their common type would.
    if (isIntegerStorageType(left.dataType()) && isIntegerStorageType(right.dataType()) && !left.isNull() &&
        !right.isNull()) {
        // loadInteger reads each integer type from its raw storage, so a 16-bit 7 and a 64-bit 7
        // compare Equal.
        const int64_t a = loadInteger(left.dataType(), left.data());
        const int64_t b = loadInteger(right.dataType(), right.data());
        return applyComparison(m_operator,
                               a < b   ? CompareResult::Less
                               : a > b ? CompareResult::Greater
                                       : CompareResult::Equal,
                               m_nulls);
    }
    // All other pairs, including any with a NULL, go through Variant::compare with this node's
    // case and partial options. applyComparison then settles any NULL result under m_nulls.
    return applyComparison(m_operator, left.compare(right, true, m_caseInsensitive, m_partialCompare), m_nulls);
}

// Runs the subquery and compares `left` with column 0 of each row. The callback returns false at
// the first row whose truth differs from the neutral value, which is a false row for ALL and a
// true row for ANY. E.g. 5 > ALL (1, NULL, 3): true, UNKNOWN, true, so nothing is decided, and the
// answer is UNKNOWN.
std::optional<bool> ComparisonNode::evaluateQuantified(const Variant& left) {
    Subquery& subquery = static_cast<SubqueryNode&>(child(1)).subquery();
    subquery.evaluate();
    const bool all = m_quantifier == Quantifier::All;
    bool decided = false;
    bool unknown = false;
    subquery.forEachRow(0, [&](const Variant& row) {
        const std::optional<bool> truth = compareWith(left, row);
        if (!truth) {
            unknown = true;
        } else if (*truth != all) {
            decided = true;
            return false;
        }
        return true;
    });
    // ALL: false once a row fails, else UNKNOWN when a row gave UNKNOWN, else true, also over no
    // rows (a decision of the team; ANY and SOME stay false over no rows). ANY: the mirror image.
    if (decided) {
        return !all;
    }
    if (unknown) {
        return std::nullopt;
    }
    return all;
}

// A NULL value gives UNKNOWN only under the Unknown rule; under other rules it goes on to the
// pattern match without the text-type check.
std::optional<bool> ComparisonNode::evaluateLikePrefix(const Variant& left) {
    if (left.isNull() && m_nulls == NullComparison::Unknown) {
        return std::nullopt;
    }
    if (!left.isNull() && !isTextType(left.dataType())) {
        throw Exception(error::kLikeNotString, operatorDisplayName(ExprOperator::Like));
    }
    const bool wide = isWideTextType(left.dataType());
    // The pattern is compiled on first use, and again whenever the value's width changes.
    // m_likePattern is kept as UTF-8 and converted to UTF-16 for wide values. No escape character
    // is used.
    if (!m_compiledLike || m_compiledWide != wide) {
        m_compiledLike =
            wide ? std::make_shared<LikePattern>(utf8ToUtf16(*m_likePattern), false, U'\0', m_caseInsensitive)
                 : std::make_shared<LikePattern>(*m_likePattern, false, U'\0', m_caseInsensitive);
        m_compiledWide = wide;
    }
    const bool matches = wide ? m_compiledLike->matches(left.asWideString()) : m_compiledLike->matches(left.asString());
    // The Equal operator answers the match itself. Any other operator answers its negation, which
    // is the NOT LIKE form.
    return m_operator == ExprOperator::Equal ? matches : !matches;
}

// A quantifier takes precedence over a LIKE pattern, and a LIKE pattern over a plain comparison.
// The right child is evaluated only in the plain case.
const Variant& ComparisonNode::getValue() {
    const Variant& left = child(0).getValue();
    std::optional<bool> truth;
    if (m_quantifier != Quantifier::None) {
        truth = evaluateQuantified(left);
    } else if (m_likePattern) {
        truth = evaluateLikePrefix(left);
    } else {
        truth = compareWith(left, child(1).getValue());
    }
    setTruth(truth);
    return m_value;
}

ComparisonNode::IndexOperands ComparisonNode::indexOperands() const {
    // A quantified comparison never gives index operands.
    if (m_quantifier != Quantifier::None) {
        return {};
    }
    FieldNode* left = asField(m_children[0].get());
    FieldNode* right = asField(m_children[1].get());
    // The column is tried on the left first. When it is on the right, the operator is swapped, so
    // that op reads with the column first.
    if (left && left->isCursorColumn() && isIndexValueSide(m_children[1].get())) {
        return {left, m_children[1].get(), m_operator};
    }
    if (right && right->isCursorColumn() && isIndexValueSide(m_children[0].get())) {
        return {right, m_children[0].get(), swappedComparison(m_operator)};
    }
    return {};
}

std::optional<Variant> ComparisonNode::indexValue(const IndexOperands& operands, const IndexDef& index,
                                                  int columnNo) const {
    // The value side is evaluated here, so an outer column gives its current value.
    const Variant& value = operands.value->getValue();
    const StorageType columnType = operands.column->storageType();
    if (value.isNull()) {
        // Only a NULL that sorts lowest selects records; under the other rules nothing compares
        // with it, which no key range expresses.
        if (m_nulls != NullComparison::Lowest) {
            return std::nullopt;
        }
        // A Variant of the column's type serves as the NULL key, as in the IS NULL condition
        // below.
        return Variant(columnType);
    }
    const StorageType common = commonType(value.dataType(), columnType, true);
    // No key is built when the types have no common type, or when their common type would order
    // values unlike the column.
    if (common == StorageType::None || !sameOrder(columnType, common)) {
        return std::nullopt;
    }
    Variant converted(value);
    try {
        converted.convertTo(columnType);
        // The value must survive the conversion: 2.5 is no key of an integer column.
        if (converted.compare(value) != CompareResult::Equal) {
            return std::nullopt;
        }
    } catch (const Exception&) {
        return std::nullopt;
    }
    // A key text must fit the column (sizes of text columns count UTF-8 bytes, of wide text
    // columns UTF-16 units).
    if (isStringType(columnType)) {
        // The index column must have the node's case option, and the text must be shorter than the
        // column size. E.g. a 10-byte text in a column of size 10 is refused, because 10 >= 10.
        if (index.column(columnNo).caseInsensitive != m_caseInsensitive ||
            converted.stringLength() >= operands.column->size()) {
            return std::nullopt;
        }
    }
    return converted;
}

// The checks run in this order: usable operands, a column that serves the index, an operator a key
// range can express, a matching case option, and, for a constant, a key value that converts.
bool ComparisonNode::canUseIndex(const IndexDef& index, int columnNo) const {
    const IndexOperands operands = indexOperands();
    if (!operands.column || !columnServesIndex(*operands.column, index, columnNo)) {
        return false;
    }
    const ExprOperator op = operands.op;
    const bool prefix = m_partialCompare && isStringType(operands.column->storageType());
    // NotEqual has no single range. Columns after the first only extend an Equal key, so they must
    // be equalities themselves. A prefix comparison is kept only as an equality. E.g. on index (A,
    // B), B > 3 at columnNo 1 is refused.
    if (op == ExprOperator::NotEqual || (columnNo > 0 && op != ExprOperator::Equal) ||
        (prefix && op != ExprOperator::Equal)) {
        return false;
    }
    if (isStringType(operands.column->storageType()) && index.column(columnNo).caseInsensitive != m_caseInsensitive) {
        return false;
    }
    // A constant is checked now; the value of an outer column is known only when the condition
    // is made.
    if (dynamic_cast<const ConstantNode*>(operands.value)) {
        return indexValue(operands, index, columnNo).has_value();
    }
    return true;
}

// Builds one condition on the index's first column. The key is a zeroed record image with only
// this column's field written, and the condition uses one key field. An unusable comparison adds
// nothing and does not throw.
void ComparisonNode::addScanConditions(ScanSearchConditionArray& array, const IndexDef& index) {
    if (index.columnCount() == 0) {
        throw Exception(error::kIndexUseNoIndexColumns);
    }
    const IndexOperands operands = indexOperands();
    if (!operands.column) {
        throw Exception(error::kIndexUseNoColumn);
    }
    if (!canUseIndex(index, 0)) {
        return;
    }
    const std::optional<Variant> value = indexValue(operands, index, 0);
    if (!value) {
        return;
    }
    const CursorBinding& cursor = *operands.column->cursor();
    MemoryBlock key = emptyKey(cursor);
    cursor.writeField(key.bytes(), operands.column->columnNo(), *value);
    ScanSearchCondition condition(scanKind(operands.op, index.column(0).descending), index.objectId(), key.bytes(), 1);
    condition.setFromExpression(true);
    condition.setSessionId(cursor.sessionId());
    // Under any rule but Lowest, a NULL never compares true, so NULL keys must not match the scan.
    condition.setNullsCompareFalse(m_nulls != NullComparison::Lowest);
    if (m_partialCompare && isStringType(operands.column->storageType())) {
        // A prefix comparison makes the scan compare only as many characters as the key value has.
        // E.g. 'Mü' gives a partial length of 2.
        condition.setPartialLength(characterCount(*value));
    }
    // A prefix made from a LIKE pattern only bounds the range: the pattern still decides.
    if (!fromLike()) {
        // Only a comparison whose answer the key range gives exactly is listed as covered by the
        // condition.
        condition.addCoveredConjunct(this);
    }
    condition.addKeyFieldNo(operands.column->columnNo());
    array.add(std::move(condition));
}

// Extends an existing Equal condition on this index by the next key column. E.g. with A = 1 AND B
// = 2 on index (A, B), the first comparison builds the condition with one key field; this call
// writes B and raises the count to 2. A partialLength of 0 or more marks a prefix condition, and
// no further column may follow a prefix.
bool ComparisonNode::addScanConditionValue(ScanSearchCondition& condition, const IndexDef& index) {
    const IndexOperands operands = indexOperands();
    if (!operands.column) {
        throw Exception(error::kIndexExtendNoColumn);
    }
    const int32_t next = condition.keyFieldCount();
    const auto& covered = condition.coveredConjuncts();
    if (condition.indexId() != index.objectId() || condition.kind() != ScanKind::Equal ||
        condition.partialLength() >= 0 || next <= 0 || next >= index.columnCount() ||
        std::find(covered.begin(), covered.end(), this) != covered.end() || !canUseIndex(index, next)) {
        return false;
    }
    const std::optional<Variant> value = indexValue(operands, index, next);
    if (!value) {
        return false;
    }
    const CursorBinding& cursor = *operands.column->cursor();
    // The key buffer must hold this cursor's whole record image before writeField writes into it.
    if (condition.keySize() < cursor.recordSize()) {
        return false;
    }
    cursor.writeField(condition.mutableKey(), operands.column->columnNo(), *value);
    condition.setKeyFieldCount(next + 1);
    // Once any conjunct needs NULLs to compare false, the whole condition keeps that setting.
    condition.setNullsCompareFalse(condition.nullsCompareFalse() || m_nulls != NullComparison::Lowest);
    if (m_partialCompare && isStringType(operands.column->storageType())) {
        condition.setPartialLength(characterCount(*value));
    }
    if (!fromLike()) {
        condition.addCoveredConjunct(this);
    }
    condition.addKeyFieldNo(operands.column->columnNo());
    return true;
}

// Holds only for a plain equality of two columns where one side resolves to exactly one column of
// the left input and the other side to exactly one column of the right input.
bool ComparisonNode::isEquiJoin(OperatorBinding& left, OperatorBinding& right) {
    if (m_operator != ExprOperator::Equal || m_quantifier != Quantifier::None || m_partialCompare || fromLike()) {
        return false;
    }
    const FieldNode* first = asField(m_children[0].get());
    const FieldNode* second = asField(m_children[1].get());
    if (!first || !second) {
        return false;
    }
    // Which side each column comes from; a column that several columns of the two inputs match
    // cannot be a key.
    const auto side = [&](const FieldNode& column, const ErrorDef& ambiguous) {
        std::vector<int32_t> found;
        const int inLeft = left.findColumns(column.qualifier(), column.name(), found);
        found.clear();
        const int inRight = right.findColumns(column.qualifier(), column.name(), found);
        // A name found more than once across both inputs throws, instead of being treated as no
        // key.
        if (inLeft + inRight > 1) {
            throw Exception(ambiguous, column.fullName());
        }
        // Answers -1 for the left input, 1 for the right input, and 0 when the column is in
        // neither.
        return inLeft == 1 ? -1 : inRight == 1 ? 1 : 0;
    };
    const int firstSide = side(*first, error::kJoinKeyAmbiguousFirst);
    const int secondSide = side(*second, error::kJoinKeyAmbiguousSecond);
    // E.g. L.id = R.id gives -1 and 1, so it is a join key; L.a = L.b gives -1 twice and is
    // refused.
    return firstSide != 0 && secondSide != 0 && firstSide != secondSide;
}

// ---------------------------------------------------------------------------------------------
// BooleanNode

BooleanNode::BooleanNode(ExprOperator op, std::vector<Ptr> operands) : ExprNode(op) {
    // Every operand must be non-null, and the operand count must suit the operator. AND and OR
    // accept any count: with no operands AND answers true and OR answers false.
    const size_t count = operands.size();
    bool valid = std::none_of(operands.begin(), operands.end(), [](const Ptr& operand) { return !operand; });
    switch (op) {
        case ExprOperator::Not:
        case ExprOperator::IsNull:
        case ExprOperator::IsNotNull:
            valid = valid && count == 1;
            break;
        case ExprOperator::And:
        case ExprOperator::Or:
            break;
        case ExprOperator::In:
        case ExprOperator::NotIn:
            valid = valid && count >= 2;
            break;
        case ExprOperator::Exists:
            // EXISTS must wrap a SubqueryNode, because getValue() casts child 0 to one.
            valid = valid && count == 1 && dynamic_cast<SubqueryNode*>(operands[0].get());
            break;
        case ExprOperator::Between:
        case ExprOperator::NotBetween:
            valid = valid && count == 3;
            break;
        case ExprOperator::Like:
        case ExprOperator::NotLike:
            valid = valid && count == 2;
            break;
        default:
            valid = false;
    }
    if (!valid) {
        throw Exception(error::kUnknownLogicalOperator, operatorDisplayName(op));
    }
    m_children = std::move(operands);
}

// The IN cache is not copied, so a clone starts without a remembered answer.
BooleanNode::BooleanNode(const BooleanNode& other)
    : ExprNode(other),
      m_nulls(other.m_nulls),
      m_escape(other.m_escape),
      m_compiledLike(other.m_compiledLike),
      m_compiledWide(other.m_compiledWide) {}

// Clears the compiled pattern and the IN cache, so a re-prepared node neither matches with an old
// pattern nor answers IN from an earlier run.
void BooleanNode::prepare() {
    ExprNode::prepare();
    m_compiledLike.reset();
    m_lastSearched.reset();
    m_lastAnswer.reset();
}

// A false operand ends the walk even after an UNKNOWN, because false AND UNKNOWN is false. E.g.
// (UNKNOWN, true) gives UNKNOWN, while (UNKNOWN, false) gives false.
std::optional<bool> BooleanNode::evaluateAnd() {
    std::optional<bool> result = true;
    for (auto& operand : m_children) {
        if (operand->covered()) {
            continue;
        }
        const std::optional<bool> truth = truthOf(operand->getValue());
        if (!truth) {
            result = std::nullopt;
        } else if (!*truth) {
            return false;
        }
    }
    return result;
}

// Unlike evaluateAnd(), this skips no operand as covered.
std::optional<bool> BooleanNode::evaluateOr() {
    std::optional<bool> result = false;
    for (auto& operand : m_children) {
        const std::optional<bool> truth = truthOf(operand->getValue());
        if (!truth) {
            result = std::nullopt;
        } else if (*truth) {
            return true;
        }
    }
    return result;
}

// Inside SQL statements an IN without a match over a NULL item is UNKNOWN (a decision of the
// team); filters keep NULL items as values that match nothing.
std::optional<bool> BooleanNode::evaluateIn() {
    const Variant& tested = child(0).getValue();
    // A NULL tested value is UNKNOWN under every rule.
    if (tested.isNull()) {
        return std::nullopt;
    }
    bool found = false;
    bool sawNull = false;
    // Items are compared ignoring case (third argument true). The callback returns false once an
    // equal item is found.
    const auto check = [&](const Variant& item) {
        if (item.isNull()) {
            sawNull = true;
        } else if (tested.compare(item, false, true) == CompareResult::Equal) {
            found = true;
        }
        return !found;
    };
    // A subquery is recognized only as the single item after the tested value.
    auto* subqueryNode = childCount() == 2 ? dynamic_cast<SubqueryNode*>(&child(1)) : nullptr;
    if (subqueryNode) {
        Subquery& subquery = subqueryNode->subquery();
        subquery.evaluate();
        // Only an uncorrelated subquery yields the same rows every time. Its answer can therefore
        // be reused for an equal tested value of the same type: searching 7 twice in a row walks
        // the rows once.
        const bool cacheable = !subquery.correlated();
        if (cacheable && m_lastSearched && m_lastSearched->dataType() == tested.dataType() &&
            m_lastSearched->compare(tested) == CompareResult::Equal) {
            return m_lastAnswer;
        }
        subquery.forEachRow(0, check);
        const std::optional<bool> answer =
            found ? std::optional<bool>(true)
                  : (sawNull && m_nulls == NullComparison::Unknown ? std::nullopt : std::optional<bool>(false));
        if (cacheable) {
            m_lastSearched = tested;
            m_lastAnswer = answer;
        }
        return answer;
    }
    // The loop body is empty: check() does the work and stops the walk at the first match.
    for (int i = 1; i < childCount() && check(child(i).getValue()); ++i) {
    }
    if (found) {
        return true;
    }
    // E.g. 3 IN (1, NULL) has no match but a NULL item, so it is UNKNOWN under the Unknown rule
    // and false otherwise. NOT IN then gives UNKNOWN or true.
    if (sawNull && m_nulls == NullComparison::Unknown) {
        return std::nullopt;
    }
    return false;
}

// Both bounds are inclusive, so 5 BETWEEN 5 AND 7 is true. A low bound above the high bound gives
// false: 5 BETWEEN 7 AND 3 fails the high test.
std::optional<bool> BooleanNode::evaluateBetween() {
    const Variant& value = child(0).getValue();
    const Variant& low = child(1).getValue();
    const Variant& high = child(2).getValue();
    if (value.isNull() || low.isNull() || high.isNull()) {
        return std::nullopt;
    }
    return value.compare(low, false, true) != CompareResult::Less &&
           value.compare(high, false, true) != CompareResult::Greater;
}

// A constant pattern is compiled once and reused while the width stays the same. A pattern from
// any other node is compiled on every call, since its value may change. Without an escape
// character, the pattern is compiled with useEscape false.
const LikePattern& BooleanNode::likePattern(const Variant& pattern, bool wide) {
    const bool constant = dynamic_cast<ConstantNode*>(&child(1)) != nullptr;
    if (!constant || !m_compiledLike || m_compiledWide != wide) {
        const bool useEscape = m_escape.has_value();
        const char32_t escape = m_escape.value_or(U'\0');
        m_compiledLike =
            wide ? std::make_shared<LikePattern>(pattern.asWideString(), useEscape, escape, m_caseInsensitive)
                 : std::make_shared<LikePattern>(pattern.asString(), useEscape, escape, m_caseInsensitive);
        m_compiledWide = wide;
    }
    return *m_compiledLike;
}

std::optional<bool> BooleanNode::evaluateLike() {
    const Variant& value = child(0).getValue();
    const Variant& pattern = child(1).getValue();
    if (pattern.isNull()) {
        return std::nullopt;
    }
    // Inside SQL statements LIKE of a NULL is UNKNOWN, as a comparison with a NULL operand is
    // there, so that the prefix comparison made of "LIKE 'abc%'" answers alike; filters match a
    // NULL as empty text.
    if (value.isNull() && m_nulls == NullComparison::Unknown) {
        return std::nullopt;
    }
    // A NULL value skips the text check, but the pattern must always be text.
    if ((!value.isNull() && !isTextType(value.dataType())) || !isTextType(pattern.dataType())) {
        throw Exception(error::kLikeNotString, operatorDisplayName(ExprOperator::Like));
    }
    // If either side is wide, both are matched as UTF-16, so the pattern is compiled wide as well.
    const bool wide = isWideTextType(value.dataType()) || isWideTextType(pattern.dataType());
    const LikePattern& compiled = likePattern(pattern, wide);
    if (wide) {
        // A NULL value that reaches here, which happens only under a rule other than Unknown, is
        // matched as empty text.
        return compiled.matches(value.isNull() ? std::u16string() : value.asWideString());
    }
    return compiled.matches(value.isNull() ? std::string() : value.asString());
}

// Each operator computes its plain truth, and the NOT forms are negated once after the switch,
// with UNKNOWN staying UNKNOWN.
const Variant& BooleanNode::getValue() {
    std::optional<bool> truth;
    switch (m_operator) {
        case ExprOperator::Not:
            truth = truthOf(child(0).getValue());
            if (truth) {
                truth = !*truth;
            }
            break;
        case ExprOperator::And:
            truth = evaluateAnd();
            break;
        case ExprOperator::Or:
            truth = evaluateOr();
            break;
        case ExprOperator::In:
        case ExprOperator::NotIn:
            truth = evaluateIn();
            break;
        case ExprOperator::Exists: {
            Subquery& subquery = static_cast<SubqueryNode&>(child(0)).subquery();
            subquery.evaluate();
            // EXISTS is never UNKNOWN: the subquery either has rows or has none.
            truth = subquery.rowCount() > 0;
            break;
        }
        case ExprOperator::Between:
        case ExprOperator::NotBetween:
            truth = evaluateBetween();
            break;
        case ExprOperator::Like:
        case ExprOperator::NotLike:
            truth = evaluateLike();
            break;
        case ExprOperator::IsNull:
        case ExprOperator::IsNotNull:
            truth = child(0).getValue().isNull();
            break;
        default:
            throw Exception(error::kUnknownLogicalOperator, operatorDisplayName(m_operator));
    }
    const bool negated = m_operator == ExprOperator::NotIn || m_operator == ExprOperator::NotBetween ||
                         m_operator == ExprOperator::NotLike || m_operator == ExprOperator::IsNotNull;
    if (negated && truth) {
        truth = !*truth;
    }
    setTruth(truth);
    return m_value;
}

// Returns the tested column only for IS [NOT] NULL of a cursor column, and null for every other
// operator.
FieldNode* BooleanNode::testedCursorColumn() const {
    if (m_operator != ExprOperator::IsNull && m_operator != ExprOperator::IsNotNull) {
        return nullptr;
    }
    FieldNode* column = asField(m_children[0].get());
    return column && column->isCursorColumn() ? column : nullptr;
}

// Only the index's first column (columnNo 0) is served.
bool BooleanNode::canUseIndex(const IndexDef& index, int columnNo) const {
    const FieldNode* column = testedCursorColumn();
    return column && columnNo == 0 && columnServesIndex(*column, index, 0);
}

void BooleanNode::addScanConditions(ScanSearchConditionArray& array, const IndexDef& index) {
    // Other operators add no condition and do not throw; the checks that throw come after this
    // one.
    if (m_operator != ExprOperator::IsNull && m_operator != ExprOperator::IsNotNull) {
        return;
    }
    if (index.columnCount() == 0) {
        throw Exception(error::kIndexNullTestNoIndexColumns);
    }
    FieldNode* column = testedCursorColumn();
    if (!column) {
        throw Exception(error::kIndexNullTestNoColumn);
    }
    if (!canUseIndex(index, 0)) {
        return;
    }
    // NULL keys sort below every value: IS NULL is an equality with NULL, IS NOT NULL everything
    // beyond it in the index's order.
    const CursorBinding& cursor = *column->cursor();
    MemoryBlock key = emptyKey(cursor);
    cursor.writeField(key.bytes(), column->columnNo(), Variant(column->storageType()));
    const bool descending = index.column(0).descending;
    // E.g. IS NOT NULL on a descending column scans Less than the NULL key, and on an ascending
    // column Greater.
    const ScanKind kind = m_operator == ExprOperator::IsNull ? ScanKind::Equal
                          : descending                       ? ScanKind::Less
                                                             : ScanKind::Greater;
    ScanSearchCondition condition(kind, index.objectId(), key.bytes(), 1);
    condition.setFromExpression(true);
    condition.setSessionId(cursor.sessionId());
    // Unlike a comparison, the NULL test is always listed as covered and sets no NULL rule on the
    // condition.
    condition.addCoveredConjunct(this);
    condition.addKeyFieldNo(column->columnNo());
    array.add(std::move(condition));
}

}  // namespace rk
