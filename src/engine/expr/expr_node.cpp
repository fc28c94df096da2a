/*
 * Holds the behaviour shared by all expression nodes: operator and function names for messages,
 * comparison helpers, reading a truth value, and ExprNode's default virtuals. Many defaults just
 * pass the call to each child in order (binding, record buffers, preparation, the aggregate steps,
 * pseudonym replacement), so a node class overrides only what concerns it. The defaults for index
 * use and equi-joins answer no. The result type of a composite node is the common type of its
 * operands, folded left to right.
 */
#include "engine/expr/expr_node.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exception.h"
#include "engine/types/collation.h"

namespace rk {

// Codes without a case here, such as In, Between, Exists and the numeric functions, fall to
// "unknown"; functionName() names most function codes before it falls back to this.
std::string_view operatorDisplayName(ExprOperator op) {
    switch (op) {
        case ExprOperator::Equal:
            return "=";
        case ExprOperator::NotEqual:
            return "<>";
        case ExprOperator::Greater:
            return ">";
        case ExprOperator::Less:
            return "<";
        case ExprOperator::GreaterOrEqual:
            return ">=";
        case ExprOperator::LessOrEqual:
            return "<=";
        case ExprOperator::Not:
            return "NOT";
        case ExprOperator::And:
            return "AND";
        case ExprOperator::Or:
            return "OR";
        case ExprOperator::Like:
            return "LIKE";
        case ExprOperator::NotLike:
            return "NOT LIKE";
        case ExprOperator::IsNull:
            return "IS NULL";
        case ExprOperator::IsNotNull:
            return "IS NOT NULL";
        case ExprOperator::Sum:
            return "+";
        case ExprOperator::Negate:
            return "-";
        case ExprOperator::Multiply:
            return "*";
        case ExprOperator::Divide:
            return "/";
        case ExprOperator::Concat:
            return "||";
        case ExprOperator::Upper:
            return "UPPER";
        case ExprOperator::Lower:
            return "LOWER";
        case ExprOperator::Trim:
            return "TRIM";
        case ExprOperator::LTrim:
            return "LTRIM";
        case ExprOperator::RTrim:
            return "RTRIM";
        case ExprOperator::AggregateSum:
            return "SUM";
        case ExprOperator::Avg:
            return "AVG";
        case ExprOperator::Min:
            return "MIN";
        case ExprOperator::Max:
            return "MAX";
        case ExprOperator::Count:
            return "COUNT";
        case ExprOperator::CountAll:
            return "COUNT(*)";
        default:
            return "unknown";
    }
}

std::string_view functionName(ExprOperator op) {
    switch (op) {
        case ExprOperator::Length:
            return "LENGTH";
        case ExprOperator::Pos:
            return "POS";
        case ExprOperator::Substring:
            return "SUBSTRING";
        case ExprOperator::CurrentDateTime:
            return "SYSDATE";
        case ExprOperator::CurrentDate:
            return "CURRENT_DATE";
        case ExprOperator::CurrentTime:
            return "CURRENT_TIME";
        case ExprOperator::ToDate:
            return "TODATE";
        case ExprOperator::ToString:
            return "TOSTRING";
        case ExprOperator::Extract:
            return "EXTRACT";
        case ExprOperator::Cast:
            return "CAST";
        case ExprOperator::LastAutoInc:
            return "LASTAUTOINC";
        case ExprOperator::MimeToBin:
            return "MIMETOBIN";
        case ExprOperator::RowNum:
            return "ROWNUM";
        default:
            break;
    }
    // Indexed by the code's distance from Abs, so the order must follow codes 50-65: Round is 61,
    // which gives entry 11, "ROUND".
    static constexpr std::string_view kNumeric[] = {"ABS", "ACOS",  "ASIN", "ATAN",  "CEIL", "COS", "EXP", "FLOOR",
                                                    "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN", "SQR", "SQRT"};
    if (op >= ExprOperator::Abs && op <= ExprOperator::Sqrt) {
        return kNumeric[static_cast<int>(op) - static_cast<int>(ExprOperator::Abs)];
    }
    // Codes not named above, such as Upper or AggregateSum, take their display name; In and
    // Between come out as "unknown".
    return operatorDisplayName(op);
}

bool isComparisonOperator(ExprOperator op) {
    // Relies on the six comparison codes being the contiguous values 1 to 6.
    return op >= ExprOperator::Equal && op <= ExprOperator::LessOrEqual;
}

// Only the ordering comparisons change; Equal and NotEqual are symmetric, and any other code is
// returned unchanged.
ExprOperator swappedComparison(ExprOperator op) {
    switch (op) {
        case ExprOperator::Greater:
            return ExprOperator::Less;
        case ExprOperator::Less:
            return ExprOperator::Greater;
        case ExprOperator::GreaterOrEqual:
            return ExprOperator::LessOrEqual;
        case ExprOperator::LessOrEqual:
            return ExprOperator::GreaterOrEqual;
        default:
            return op;
    }
}

bool sameName(std::string_view a, std::string_view b) {
    // The direct comparison first spares the two upper-case conversions for names written alike.
    return a == b || upperCase(a) == upperCase(b);
}

std::optional<bool> truthOf(const Variant& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    // Conditions give logical values: read their flag without a conversion.
    if (value.dataType() == StorageType::Logical && value.dataSize() == sizeof(uint16_t)) {
        // Copying the two bytes out reads the flag without assuming the Variant's bytes are
        // aligned for a uint16_t.
        uint16_t flag = 0;
        std::memcpy(&flag, value.data(), sizeof flag);
        return flag != 0;
    }
    // Any other type, or a logical of another size, goes through the Variant's own conversion.
    return value.asBoolean();
}

ExprNode::~ExprNode() = default;

// Only the storage type of the value is carried over, so a clone holds no result until it is
// evaluated; each child is copied through its own virtual clone(), which keeps its concrete class.
ExprNode::ExprNode(const ExprNode& other)
    : m_operator(other.m_operator),
      m_value(other.m_value.dataType()),
      m_caseInsensitive(other.m_caseInsensitive),
      m_partialCompare(other.m_partialCompare),
      m_covered(other.m_covered) {
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children) {
        m_children.push_back(child->clone());
    }
}

// `index` must lie in 0 to childCount()-1; the children after it move down by one, so an index
// held past it now names the next child.
ExprNode::Ptr ExprNode::takeChild(int index) {
    Ptr child = std::move(m_children[static_cast<size_t>(index)]);
    m_children.erase(m_children.begin() + index);
    return child;
}

// `index` may equal childCount() to append; the children from `index` on move up by one.
void ExprNode::insertChild(int index, Ptr child) {
    m_children.insert(m_children.begin() + index, std::move(child));
}

void ExprNode::prepare() {
    for (auto& child : m_children) {
        child->prepare();
    }
}

// Defaults for nodes that are not row-valued subqueries: there is nothing to run, and every column
// index gives a NULL value.
void ExprNode::evaluateRow() {}

Variant ExprNode::getRowValue(int32_t) {
    return Variant();
}

// An aggregate anywhere below makes the node aggregated; a node without children answers false
// unless its class overrides this.
bool ExprNode::isAggregated() const {
    return std::any_of(m_children.begin(), m_children.end(), [](const Ptr& child) { return child->isAggregated(); });
}

bool ExprNode::isCountAll() const {
    return false;
}

void ExprNode::resetAggregate() {
    for (auto& child : m_children) {
        child->resetAggregate();
    }
}

void ExprNode::accumulate() {
    for (auto& child : m_children) {
        child->accumulate();
    }
}

void ExprNode::setAggregateCount(int64_t count) {
    for (auto& child : m_children) {
        child->setAggregateCount(count);
    }
}

void ExprNode::bindToOperator(OperatorBinding* op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    for (auto& child : m_children) {
        child->bindToOperator(op, outerOperator, outerCursor);
    }
}

void ExprNode::bindToCursor(CursorBinding* cursor, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    for (auto& child : m_children) {
        child->bindToCursor(cursor, outerOperator, outerCursor);
    }
}

void ExprNode::setRecordBuffer(std::span<const uint8_t> buffer, bool isOuter) {
    for (auto& child : m_children) {
        child->setRecordBuffer(buffer, isOuter);
    }
}

// The first child's type seeds the fold and each later one is combined with it by
// commonColumnType(). The loop stops at the first None, and a node without children also ends at
// None, so both cases throw.
ColumnType ExprNode::childrenCommonType() const {
    ColumnType type = ColumnType::None;
    for (size_t i = 0; i < m_children.size(); ++i) {
        const ColumnType childType = m_children[i]->getDataType();
        type = i == 0 ? childType : commonColumnType(type, childType, false);
        if (type == ColumnType::None) {
            break;
        }
    }
    if (type == ColumnType::None) {
        throw Exception(error::kExpressionTypeUnknown);
    }
    return type;
}

ColumnType ExprNode::getDataType() const {
    return childrenCommonType();
}

int32_t ExprNode::getDataSize() const {
    // Only sums, concatenations and casts report a size, and only when the result is text; operand
    // sizes 10 and 20 give 30.
    if (m_operator != ExprOperator::Sum && m_operator != ExprOperator::Concat && m_operator != ExprOperator::Cast) {
        return 0;
    }
    if (!isTextColumnType(getDataType())) {
        return 0;
    }
    int64_t size = 0;
    for (const auto& child : m_children) {
        size += child->getDataSize();
    }
    // The sum is kept in 64 bits and capped at INT32_MAX, so many long operands cannot overflow
    // the 32-bit result.
    return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int32_t ExprNode::getPrecision() const {
    return 0;
}

bool ExprNode::canApplyTo(OperatorBinding& op, OperatorBinding* outerOperator, CursorBinding* outerCursor) {
    bool all = true;
    for (auto& child : m_children) {
        // Every child is asked, so that each column learns whether it is an outer one.
        all = child->canApplyTo(op, outerOperator, outerCursor) && all;
    }
    return all;
}

// Defaults for nodes that take no part in index use or join keys: not usable, and nothing is added
// to the condition.
bool ExprNode::canUseIndex(const IndexDef&, int) const {
    return false;
}

void ExprNode::addScanConditions(ScanSearchConditionArray&, const IndexDef&) {}

bool ExprNode::addScanConditionValue(ScanSearchCondition&, const IndexDef&) {
    return false;
}

bool ExprNode::isEquiJoin(OperatorBinding&, OperatorBinding&) {
    return false;
}

void ExprNode::replacePseudonyms(std::span<const SelectListEntry> selectList) {
    for (auto& child : m_children) {
        child->replacePseudonyms(selectList);
    }
}

// A node without children reads no column and answers true, since std::all_of is true on an empty
// range.
bool ExprNode::usesOnlyFields(std::span<const std::string> fieldNames) const {
    return std::all_of(m_children.begin(), m_children.end(),
                       [&](const Ptr& child) { return child->usesOnlyFields(fieldNames); });
}

// resetValue() leaves a NULL logical, which stands for UNKNOWN when `truth` is empty; otherwise
// the flag is written into the buffer it kept.
void ExprNode::setTruth(std::optional<bool> truth) {
    resetValue(StorageType::Logical);
    if (truth) {
        m_value.setAsBoolean(*truth);
    }
}

}  // namespace rk
