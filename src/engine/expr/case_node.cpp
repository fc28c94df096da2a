/*
 * Builds and evaluates CASE and COALESCE nodes over a flat child list: the factories lay out the
 * input, the WHEN/THEN pairs and the ELSE result in order, and results() picks out the result
 * children by index. getDataType folds the results' types into one common type, which result()
 * caches as a storage type on first use and prepare() invalidates. getValue walks the arms in
 * order and passes the chosen result, or none, through result(), so every value it returns is in
 * that common type.
 */
#include "engine/expr/case_node.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/expr/cast_node.h"

namespace rk {

ExprNode::Ptr CaseNode::withArms(Kind kind, Ptr input, std::vector<std::pair<Ptr, Ptr>> arms, Ptr otherwise) {
    auto node = std::unique_ptr<CaseNode>(new CaseNode(kind));
    if (input) {
        node->m_children.push_back(std::move(input));
    }
    // The arm count is stored because the child list alone cannot tell a trailing ELSE from an
    // arm; together with m_hasElse it fixes each child's index.
    node->m_armCount = static_cast<int>(arms.size());
    for (auto& [when, then] : arms) {
        node->m_children.push_back(std::move(when));
        node->m_children.push_back(std::move(then));
    }
    node->m_hasElse = otherwise != nullptr;
    if (otherwise) {
        node->m_children.push_back(std::move(otherwise));
    }
    return node;
}

ExprNode::Ptr CaseNode::simple(Ptr input, std::vector<std::pair<Ptr, Ptr>> arms, Ptr otherwise) {
    return withArms(Kind::Simple, std::move(input), std::move(arms), std::move(otherwise));
}

ExprNode::Ptr CaseNode::searched(std::vector<std::pair<Ptr, Ptr>> arms, Ptr otherwise) {
    return withArms(Kind::Searched, nullptr, std::move(arms), std::move(otherwise));
}

ExprNode::Ptr CaseNode::coalesce(std::vector<Ptr> values) {
    auto node = std::unique_ptr<CaseNode>(new CaseNode(Kind::Coalesce));
    node->m_children = std::move(values);
    return node;
}

std::vector<const ExprNode*> CaseNode::results() const {
    std::vector<const ExprNode*> list;
    if (m_kind == Kind::Coalesce) {
        for (const auto& value : m_children) {
            list.push_back(value.get());
        }
        return list;
    }
    // For example, a simple CASE with two arms and an ELSE has the children input, w0, t0, w1, t1,
    // else; first is 1, so the results are children 2 and 4, then the last child.
    const int first = m_kind == Kind::Simple ? 1 : 0;
    for (int arm = 0; arm < m_armCount; ++arm) {
        list.push_back(&child(first + 2 * arm + 1));
    }
    if (m_hasElse) {
        list.push_back(m_children.back().get());
    }
    return list;
}

ColumnType CaseNode::getDataType() const {
    ColumnType type = ColumnType::None;
    bool first = true;
    for (const ExprNode* node : results()) {
        const ColumnType resultType = node->getDataType();
        type = first ? resultType : commonColumnType(type, resultType, false);
        first = false;
        // Once no common type exists, later results cannot restore one, so the loop stops; an
        // empty result list also leaves None and throws below.
        if (type == ColumnType::None) {
            break;
        }
    }
    if (type == ColumnType::None) {
        throw Exception(error::kExpressionTypeUnknown);
    }
    return type;
}

int32_t CaseNode::getDataSize() const {
    const ColumnType type = getDataType();
    if (!isTextColumnType(type)) {
        return 0;
    }
    int32_t size = 0;
    for (const ExprNode* node : results()) {
        const ColumnType resultType = node->getDataType();
        // A result of another type counts as the text its cast would give, so an Integer result
        // beside String results counts 11.
        size = std::max(size, resultType == type ? node->getDataSize() : castTextSize(resultType, node->getDataSize()));
    }
    return size;
}

void CaseNode::prepare() {
    ExprNode::prepare();
    // Binding may have changed the types of the results.
    m_resultTypeKnown = false;
}

const Variant& CaseNode::result(const Variant* value) {
    if (!m_resultTypeKnown) {
        try {
            m_resultType = columnTypeToStorageType(getDataType());
        } catch (const Exception&) {
            // Results without a common type are given as they are.
            m_resultType = StorageType::None;
        }
        m_resultTypeKnown = true;
    }
    // When there is no common type, a NULL result keeps its own type, while a missing result (no
    // match and no ELSE) is cleared as None.
    if (!value || value->isNull()) {
        m_value.clear(m_resultType == StorageType::None && value ? value->dataType() : m_resultType);
        return m_value;
    }
    m_value.assign(*value, false);
    // Conversion runs only when a common type is known and differs, so results without one pass
    // through unchanged.
    if (m_resultType != StorageType::None && value->dataType() != m_resultType) {
        m_value.convertTo(m_resultType);
    }
    return m_value;
}

const Variant& CaseNode::getValue() {
    switch (m_kind) {
        case Kind::Coalesce:
            for (auto& operand : m_children) {
                const Variant& value = operand->getValue();
                if (!value.isNull()) {
                    return result(&value);
                }
            }
            return result(nullptr);
        case Kind::Simple: {
            const Variant& input = child(0).getValue();
            for (int arm = 0; arm < m_armCount; ++arm) {
                // Arms are tried in order and the first Equal wins; the WHEN values of later arms
                // are never evaluated.
                if (input.compare(child(1 + 2 * arm).getValue(), false, true) == CompareResult::Equal) {
                    return result(&child(2 + 2 * arm).getValue());
                }
            }
            break;
        }
        case Kind::Searched:
            for (int arm = 0; arm < m_armCount; ++arm) {
                // A NULL or UNKNOWN condition gives no truth value, which value_or turns into
                // false, so the arm is skipped.
                if (truthOf(child(2 * arm).getValue()).value_or(false)) {
                    return result(&child(2 * arm + 1).getValue());
                }
            }
            break;
    }
    return result(m_hasElse ? &m_children.back()->getValue() : nullptr);
}

}  // namespace rk
