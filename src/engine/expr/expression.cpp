/*
 * Holds one condition or value tree and passes each parse, build, bind and evaluation call to its
 * root. The parse entry points run an ExpressionParser over a Lexer with the expression's option
 * flags. finishParse then flattens a root AND and, when a cursor is already set, binds and
 * prepares the tree. Key and field conditions are built directly as ComparisonNodes that are bound
 * to a cursor as they are made. The planning and index methods treat the operands of a root AND as
 * separate conjuncts: they move them into operator filters, pull out equality join keys or offer
 * them to index scans. andWith keeps the root a single flat AND, and m_cursor records the cursor
 * the tree was last bound to.
 */
#include "engine/expr/expression.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/expr/expression_parser.h"
#include "engine/expr/lexer.h"
#include "engine/expr/logic_nodes.h"
#include "engine/expr/value_nodes.h"

namespace rk {

namespace {

// A null pointer counts as "not an AND", so callers can pass m_root.get() without checking it
// first.
bool isAnd(const ExprNode* node) {
    return node && node->op() == ExprOperator::And;
}

// Moves the operands of ANDs among `node`'s operands into `node` itself, recursively.
void flattenAnd(ExprNode& node) {
    // Walks by index because the child list changes inside the loop. After splicing an inner AND's
    // `count` operands in at position i, the loop skips past them, since the recursive call has
    // already flattened them. Example: [a, AND(b, AND(c, d)), e] flattens the inner AND to (b, c,
    // d), splices it at positions 1 to 3, and i becomes 4 on e, giving [a, b, c, d, e].
    for (int i = 0; i < node.childCount();) {
        if (isAnd(&node.child(i))) {
            ExprNode::Ptr inner = node.takeChild(i);
            flattenAnd(*inner);
            const int count = inner->childCount();
            // takeChild(0) each time because removing the first operand shifts the rest down;
            // inserting at i + k keeps their original order.
            for (int k = 0; k < count; ++k) {
                node.insertChild(i + k, inner->takeChild(0));
            }
            i += count;
        } else {
            ++i;
        }
    }
}

// Splits on ';', trims spaces and tabs from each piece and drops pieces that are empty after
// trimming. The `<=` lets the piece after the last ';' (or the whole text when there is none) be
// read: find returns npos, min clamps it to size, and start then moves past size to end the loop.
// Example: " a ; ;b" gives ["a", "b"]; "" gives no names.
std::vector<std::string> splitNames(std::string_view names) {
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= names.size()) {
        const size_t end = std::min(names.find(';', start), names.size());
        std::string_view name = names.substr(start, end - start);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) {
            name.remove_prefix(1);
        }
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
            name.remove_suffix(1);
        }
        if (!name.empty()) {
            result.emplace_back(name);
        }
        start = end + 1;
    }
    return result;
}

// A comparison of `field` with `value` for record location: NULLs compare lowest, and a number
// given for a date or time field is a date-time number.
ExprNode::Ptr keyComparison(CursorBinding& cursor, std::string_view fieldName, const Variant& value, ExprOperator op,
                            bool partialCompare, bool caseInsensitive) {
    // The field has an empty qualifier and is bound to the cursor at once, so that storageType()
    // is known for the date check below.
    auto field = std::make_unique<FieldNode>(std::string(), std::string(fieldName));
    field->bindToCursor(&cursor, nullptr, nullptr);
    Variant key = value;
    // Only a non-NULL numeric key for a date or time field is converted: its number is kept but
    // its storage type becomes DateTime, so the comparison is made as a date-time rather than as a
    // number.
    if (isDateTimeType(field->storageType()) && !key.isNull() && key.isNumeric()) {
        const double dateTime = key.asDouble();
        key.clear(StorageType::DateTime);
        key.setAsDateTime(dateTime);
    }
    auto comparison = std::make_unique<ComparisonNode>(op, std::move(field), std::make_unique<ConstantNode>(key));
    comparison->setPartialCompare(partialCompare);
    comparison->setCaseInsensitive(caseInsensitive);
    // Record location always sorts NULLs lowest, whatever the SQL or filter settings are.
    comparison->setNullComparison(NullComparison::Lowest);
    return comparison;
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;

// Flattening happens only for a root AND. Binding happens only when a cursor was set beforehand
// (parseFilter sets it, and the other parse methods use one left by an earlier bindToCursor);
// otherwise the tree stays unbound until bindToCursor or bindToOperator.
void Expression::finishParse(ExprNode::Ptr root) {
    m_root = std::move(root);
    if (isAnd(m_root.get())) {
        flattenAnd(*m_root);
    }
    if (m_cursor && m_root) {
        m_root->bindToCursor(m_cursor, nullptr, nullptr);
        prepare();
    }
}

void Expression::prepare() {
    if (m_root) {
        m_root->prepare();
    }
}

// The old tree is dropped first, so after any exception below the expression is empty.
void Expression::parseCondition(Lexer& lexer, SubqueryParser* subqueries) {
    m_root.reset();
    ExpressionParser parser(lexer,
                            {m_caseInsensitive, m_partialCompare, true, subqueries, m_autoIncValues, m_inMemory});
    // Checks for a token before parsing so that the end of the statement gets its own error, not
    // "condition expected".
    if (!lexer.peekToken()) {
        const auto at = parser.location();
        throw Exception(error::kConditionEndOfCommand, at.line, at.column);
    }
    ExprNode::Ptr root = parser.condition();
    if (!root) {
        const auto at = parser.location();
        throw Exception(error::kConditionExpected, at.text, at.line, at.column);
    }
    finishParse(std::move(root));
}

void Expression::parseValue(Lexer& lexer, SubqueryParser* subqueries) {
    m_root.reset();
    ExpressionParser parser(lexer,
                            {m_caseInsensitive, m_partialCompare, true, subqueries, m_autoIncValues, m_inMemory});
    if (!lexer.peekToken()) {
        const auto at = parser.location();
        throw Exception(error::kValueEndOfCommand, at.line, at.column);
    }
    // A null result from value() passes through finishParse and leaves the expression empty;
    // reporting that is left to the caller.
    finishParse(parser.value());
}

void Expression::parseSubqueryValue(Lexer& lexer, SubqueryParser& subqueries) {
    m_root.reset();
    ExpressionParser parser(lexer,
                            {m_caseInsensitive, m_partialCompare, true, &subqueries, m_autoIncValues, m_inMemory});
    if (!lexer.peekToken()) {
        const auto at = parser.location();
        throw Exception(error::kSubqueryValueEndOfCommand, at.line, at.column);
    }
    // As in parseValue, no parenthesised SELECT here leaves the expression empty without an error.
    finishParse(parser.subqueryInParentheses());
}

// The cursor is cleared at the start and set again only after parsing succeeds, so a throw leaves
// neither a tree nor a cursor. The option flags are stored in the members and stay in effect for
// later builds.
void Expression::parseFilter(CursorBinding* cursor, std::string_view text, bool partialCompare, bool caseInsensitive) {
    m_root.reset();
    m_cursor = nullptr;
    m_partialCompare = partialCompare;
    m_caseInsensitive = caseInsensitive;
    Lexer lexer{std::string(text), nullptr};
    if (!lexer.nextCommand()) {
        throw Exception(error::kBlankFilter);
    }
    // No subquery parser is passed, so a SELECT inside a filter is not read as a subquery.
    ExpressionParser parser(lexer, {caseInsensitive, partialCompare, false, nullptr});
    ExprNode::Ptr root = parser.condition();
    if (!root) {
        const auto at = parser.location();
        throw Exception(error::kConditionExpected, at.text, at.line, at.column);
    }
    // Text after the condition, in this statement or in another one, belongs to no condition.
    if (lexer.peekToken() || lexer.nextCommand()) {
        // Whichever check found the extra text, peekToken now gives it; when there is none, the
        // error carries empty text and position 0.
        const Token* extra = lexer.peekToken();
        throw Exception(error::kFilterTrailingToken, extra ? extra->text : std::string(), extra ? extra->line : 0,
                        extra ? extra->column : 0);
    }
    // The cursor is checked only after parsing, so syntax errors are reported before a missing
    // cursor.
    if (!cursor) {
        throw Exception(error::kNoCursorToBind);
    }
    m_cursor = cursor;
    finishParse(std::move(root));
}

void Expression::buildKeyCondition(CursorBinding* cursor, std::string_view fieldNames,
                                   std::span<const Variant> keyValues, bool partialCompare, bool caseInsensitive) {
    m_root.reset();
    m_cursor = nullptr;
    const std::vector<std::string> names = splitNames(fieldNames);
    // Names are counted after empty pieces are dropped, so "a;;b" matches two key values.
    if (names.size() != keyValues.size()) {
        throw Exception(error::kKeyCountMismatch, names.size(), keyValues.size());
    }
    if (!cursor) {
        throw Exception(error::kNoCursorToBind);
    }
    std::vector<ExprNode::Ptr> comparisons;
    // If building any comparison throws, for example for an unknown field, m_cursor stays null and
    // m_root empty.
    for (size_t i = 0; i < names.size(); ++i) {
        comparisons.push_back(
            keyComparison(*cursor, names[i], keyValues[i], ExprOperator::Equal, partialCompare, caseInsensitive));
    }
    m_cursor = cursor;
    // A single field gives a bare comparison rather than an AND of one operand.
    if (comparisons.size() == 1) {
        m_root = std::move(comparisons.front());
    } else {
        m_root = std::make_unique<BooleanNode>(ExprOperator::And, std::move(comparisons));
    }
    // Each comparison was bound inside keyComparison, so only prepare() is left to do.
    prepare();
}

void Expression::buildFieldCondition(CursorBinding* cursor, std::string_view fieldName, const Variant& value,
                                     ExprOperator op) {
    m_root.reset();
    m_cursor = nullptr;
    if (!isComparisonOperator(op)) {
        throw Exception(error::kUnknownComparisonOperator, operatorDisplayName(op));
    }
    if (!cursor) {
        throw Exception(error::kNoCursorToBind);
    }
    // Unlike buildKeyCondition, this takes the partial-compare and case options from the members
    // set earlier.
    m_root = keyComparison(*cursor, fieldName, value, op, m_partialCompare, m_caseInsensitive);
    m_cursor = cursor;
    prepare();
}

// Any exception from lexing or parsing becomes false. Text holding a second statement, or a token
// left after the value (as in "a b"), is also false.
bool Expression::isValidValueExpression(std::string_view text) noexcept {
    try {
        Lexer lexer{std::string(text), nullptr};
        if (lexer.commandCount() != 1 || !lexer.nextCommand()) {
            return false;
        }
        ExpressionParser parser(lexer, {false, false, true, nullptr});
        return parser.value() != nullptr && lexer.peekToken() == nullptr;
    } catch (...) {
        return false;
    }
}

const Variant& Expression::getValue(bool keepNull) {
    // A root that an index condition covers is not evaluated at all.
    if (m_root && m_root->covered()) {
        m_result.clear(StorageType::Logical);
        m_result.setAsBoolean(true);
        return m_result;
    }
    // The reference returned is either the root's own value or m_result.
    if (m_root) {
        const Variant& value = m_root->getValue();
        if (!value.isNull() || keepNull) {
            return value;
        }
    }
    // With no root, or a NULL with keepNull off, the result is m_result. It stays a NULL logical
    // when keepNull is set and becomes false otherwise.
    m_result.clear(StorageType::Logical);
    if (!keepNull) {
        m_result.setAsBoolean(false);
    }
    return m_result;
}

bool Expression::getBooleanValue() {
    if (!m_root) {
        throw Exception(error::kExpressionValueNull);
    }
    // keepNull is passed so that truthOf sees the NULL, and value_or(false) turns UNKNOWN into
    // false.
    return truthOf(getValue(true)).value_or(false);
}

void Expression::evaluateRow() {
    if (m_root) {
        m_root->evaluateRow();
    }
}

Variant Expression::getRowValue(int32_t index) {
    return m_root ? m_root->getRowValue(index) : Variant();
}

bool Expression::isAggregated() const {
    return m_root && m_root->isAggregated();
}

bool Expression::isCountAll() const {
    return m_root && m_root->isCountAll();
}

void Expression::resetAggregate() {
    if (m_root) {
        m_root->resetAggregate();
    }
}

void Expression::accumulate() {
    if (m_root) {
        m_root->accumulate();
    }
}

void Expression::setAggregateCount(int64_t count) {
    if (m_root) {
        m_root->setAggregateCount(count);
    }
}

ColumnType Expression::getDataType() const {
    return m_root ? m_root->getDataType() : ColumnType::None;
}

int32_t Expression::getDataSize() const {
    return m_root ? m_root->getDataSize() : 0;
}

int32_t Expression::getPrecision() const {
    return m_root ? m_root->getPrecision() : 0;
}

void Expression::bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    // The tree now reads operator outputs, so the cursor is forgotten and a later parse does not
    // rebind to it.
    m_cursor = nullptr;
    if (m_root) {
        m_root->bindToOperator(op, outerOperator, outerCursor);
        prepare();
    }
}

void Expression::bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    if (!cursor) {
        throw Exception(error::kNoCursorToBind);
    }
    // Set even without a root, so that a later parse binds to this cursor in finishParse.
    m_cursor = cursor;
    if (m_root) {
        m_root->bindToCursor(cursor, outerOperator, outerCursor);
        prepare();
    }
}

void Expression::setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter) {
    if (m_root) {
        m_root->setRecordBuffer(buffer, isOuter);
    }
}

bool Expression::isEmpty() const {
    // An AND or OR with no operands counts as empty, the same as no root.
    return !m_root ||
           ((m_root->op() == ExprOperator::And || m_root->op() == ExprOperator::Or) && m_root->childCount() == 0);
}

bool Expression::isField() const {
    return dynamic_cast<const FieldNode*>(m_root.get()) != nullptr;
}

bool Expression::hasField() const {
    if (isField()) {
        return true;
    }
    if (!m_root) {
        return false;
    }
    // Looks at direct operands only: a comparison of a and 5 counts, but NOT over that comparison
    // does not.
    for (int i = 0; i < m_root->childCount(); ++i) {
        if (dynamic_cast<const FieldNode*>(&m_root->child(i))) {
            return true;
        }
    }
    return false;
}

ColumnName Expression::fieldName() const {
    const auto* field = dynamic_cast<const FieldNode*>(m_root.get());
    if (!field) {
        throw Exception(error::kNodeNotField);
    }
    return {field->qualifier(), field->name()};
}

// The pointers stay owned by the tree and go stale once conjuncts are taken out of it.
std::vector<ExprNode*> Expression::conjuncts() {
    std::vector<ExprNode*> result;
    if (isAnd(m_root.get())) {
        for (int i = 0; i < m_root->childCount(); ++i) {
            result.push_back(&m_root->child(i));
        }
    } else if (m_root) {
        result.push_back(m_root.get());
    }
    return result;
}

void Expression::applyTo(OperatorBinding& op, bool recurse, OperatorBinding* outerOperator,
                         CursorBinding* outerCursor) {
    // Inputs are served first, so each conjunct settles at the deepest operator that can evaluate
    // it. An outer join's inputs are not visited, so no conjunct moves below one.
    if (recurse && !op.isOuterJoin()) {
        for (int i = 0; i < op.inputCount(); ++i) {
            applyTo(op.input(i), true, outerOperator, outerCursor);
        }
    }
    Expression& target = op.filter();
    // When this expression is the operator's own filter, each conjunct taken out would be added
    // straight back.
    if (!m_root || &target == this) {
        return;
    }
    if (isAnd(m_root.get())) {
        // The index advances only when a conjunct stays, because takeChild shifts the later ones
        // down.
        for (int i = 0; i < m_root->childCount();) {
            if (m_root->child(i).canApplyTo(op, outerOperator, outerCursor)) {
                target.andWith(m_root->takeChild(i));
            } else {
                ++i;
            }
        }
        // Once every conjunct has moved, the root is dropped rather than left as an empty AND.
        if (m_root->childCount() == 0) {
            m_root.reset();
        }
    } else if (m_root->canApplyTo(op, outerOperator, outerCursor)) {
        target.andWith(std::move(m_root));
    }
}

int Expression::extractJoinKeys(OperatorBinding& left, OperatorBinding& right, std::vector<ColumnName>& leftKeys,
                                std::vector<ColumnName>& rightKeys) {
    // The side of the first operand is decided by whether `left` supplies exactly one column with
    // its qualifier and name; any other count puts it on the right. A conjunct accepted by
    // isEquiJoin is read as two FieldNode operands.
    const auto isKey = [&](ExprNode& conjunct, bool& firstOnLeft) {
        if (!conjunct.isEquiJoin(left, right)) {
            return false;
        }
        const auto& first = static_cast<const FieldNode&>(conjunct.child(0));
        std::vector<int32_t> found;
        firstOnLeft = left.findColumns(first.qualifier(), first.name(), found) == 1;
        return true;
    };
    // Orders each pair by side, so "t1.a = t2.b" and "t2.b = t1.a" both add t1.a to leftKeys when
    // `left` supplies t1.a.
    const auto append = [&](ExprNode& conjunct, bool firstOnLeft) {
        const auto& first = static_cast<const FieldNode&>(conjunct.child(0));
        const auto& second = static_cast<const FieldNode&>(conjunct.child(1));
        const FieldNode& leftColumn = firstOnLeft ? first : second;
        const FieldNode& rightColumn = firstOnLeft ? second : first;
        leftKeys.push_back({leftColumn.qualifier(), leftColumn.name()});
        rightKeys.push_back({rightColumn.qualifier(), rightColumn.name()});
    };
    // Each pair found adds one entry to both lists, so the two lists grow together and stay paired
    // by position.
    int pairs = 0;
    bool firstOnLeft = false;
    if (isAnd(m_root.get())) {
        for (int i = 0; i < m_root->childCount();) {
            if (isKey(m_root->child(i), firstOnLeft)) {
                append(m_root->child(i), firstOnLeft);
                // The removed conjunct is discarded; its column names have already been copied.
                m_root->takeChild(i);
                ++pairs;
            } else {
                ++i;
            }
        }
        if (m_root->childCount() == 0) {
            m_root.reset();
        }
    } else if (m_root && isKey(*m_root, firstOnLeft)) {
        append(*m_root, firstOnLeft);
        m_root.reset();
        ++pairs;
    }
    return pairs;
}

void Expression::replacePseudonyms(std::span<const SelectListEntry> selectList) {
    if (m_root) {
        m_root->replacePseudonyms(selectList);
    }
}

void Expression::andWith(Expression& other) {
    andWith(other.takeRoot());
}

// A null node changes nothing, and the first node becomes the root as it is. A non-AND root is
// wrapped in an AND before the node is added, and flattening then splices in the operands of an
// AND node: root a plus AND(b, c) gives AND(a, b, c).
void Expression::andWith(ExprNode::Ptr node) {
    if (!node) {
        return;
    }
    if (!m_root) {
        m_root = std::move(node);
        return;
    }
    if (!isAnd(m_root.get())) {
        std::vector<ExprNode::Ptr> operands;
        operands.push_back(std::move(m_root));
        m_root = std::make_unique<BooleanNode>(ExprOperator::And, std::move(operands));
    }
    m_root->addChild(std::move(node));
    flattenAnd(*m_root);
}

bool Expression::usesOnlyFields(std::span<const std::string> fieldNames) const {
    // No root means no columns are used, so the answer is true.
    return !m_root || m_root->usesOnlyFields(fieldNames);
}

bool Expression::canUseIndex(const IndexDef& index, int columnNo) const {
    // For a root AND, any single conjunct that can use the column is enough.
    if (isAnd(m_root.get())) {
        for (int i = 0; i < m_root->childCount(); ++i) {
            if (m_root->child(i).canUseIndex(index, columnNo)) {
                return true;
            }
        }
        return false;
    }
    return m_root && m_root->canUseIndex(index, columnNo);
}

void Expression::addScanConditions(ScanSearchConditionArray& array, const IndexDef& index) {
    if (index.columnCount() == 0) {
        throw Exception(error::kIndexUseNoIndexColumns);
    }
    // Only conjuncts usable on the index's first column add conditions; the others are not added.
    for (ExprNode* conjunct : conjuncts()) {
        if (conjunct->canUseIndex(index, 0)) {
            conjunct->addScanConditions(array, index);
        }
    }
}

bool Expression::addScanConditionValue(ScanSearchCondition& condition, const IndexDef& index) {
    for (ExprNode* conjunct : conjuncts()) {
        // keyFieldCount() gives the index column just after those the condition already covers (a
        // condition on two columns asks about column 2). The first conjunct that both fits and
        // succeeds ends the search.
        if (conjunct->canUseIndex(index, condition.keyFieldCount()) &&
            conjunct->addScanConditionValue(condition, index)) {
            return true;
        }
    }
    return false;
}

}  // namespace rk
