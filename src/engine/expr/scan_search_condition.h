// Scan conditions: what restricts a search over a table, one condition at a time.
//
// Everything that restricts a cursor (a key search, a location condition, the text filter, the
// SQL filter, the key range, DISTINCT) becomes one ScanSearchCondition in a
// ScanSearchConditionArray. A condition either evaluates an expression on each record, or
// compares the record's key in one index with a key buffer (an index condition). Expressions add
// index conditions of their own for the conjuncts an index can answer (Expression::
// addScanConditions); the table's search then normalises the array per index, picks a range and
// checks the rest on each candidate record.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/expr/integer_array.h"

namespace rk {

class Expression;
class ExprNode;

// How a record's key compares with a condition's key, in the index's order (a descending column
// reverses the value order). The numbers are part of the search's interface.
enum class ScanKind : uint8_t {
    None = 0,  // no key comparison: an expression condition
    Equal = 1,
    Less = 2,
    Greater = 3,
    LessOrEqual = 4,
    GreaterOrEqual = 5,
};

// One condition. Ownership: owns its key buffer unless the key is borrowed (then the buffer's
// owner must keep it alive and unchanged while the condition is used); never owns the expression
// or the covered conjuncts, which belong to the expression that made them. Copies get their own
// copy of the key. Thread-safety: none.
// Invariants: a condition with an expression has kind None and no index; keyFieldCount() >= 0
// (0 = every field of the index); partialLength() is -1 or above 0.
class ScanSearchCondition {
public:
    ScanSearchCondition() = default;
    // An expression condition: `expression` is evaluated on each record.
    explicit ScanSearchCondition(Expression* expression) : m_expression(expression) {}
    // An index condition: the record's key in index `indexId` compared by `kind` with `key` (a
    // record image holding the key fields) over `keyFieldCount` leading index fields. The key is
    // copied, or borrowed when `borrowKey` is set.
    ScanSearchCondition(ScanKind kind, int32_t indexId, std::span<const uint8_t> key, int32_t keyFieldCount,
                        bool borrowKey = false);

    ScanSearchCondition(const ScanSearchCondition& other);
    ScanSearchCondition& operator=(const ScanSearchCondition& other);
    ScanSearchCondition(ScanSearchCondition&&) noexcept = default;
    ScanSearchCondition& operator=(ScanSearchCondition&&) noexcept = default;
    ~ScanSearchCondition() = default;

    Expression* expression() const { return m_expression; }
    ScanKind kind() const { return m_kind; }
    void setKind(ScanKind kind) { m_kind = kind; }
    bool isIndexCondition() const { return m_expression == nullptr && m_indexId >= 0; }

    // The key buffer, owned or borrowed; empty for an expression condition.
    std::span<const uint8_t> key() const;
    int32_t keySize() const { return static_cast<int32_t>(key().size()); }
    // The owned key buffer for writing further key fields; a borrowed key is copied first, so the
    // condition owns its key afterwards.
    std::span<uint8_t> mutableKey();
    bool borrowedKey() const { return std::holds_alternative<std::span<const uint8_t>>(m_key); }

    int32_t keyFieldCount() const { return m_keyFieldCount; }
    void setKeyFieldCount(int32_t count) { m_keyFieldCount = count; }
    int32_t indexId() const { return m_indexId; }

    // Made by an expression from one of its conjuncts, which stays in the array as well: only
    // useful as a range bound, and dropped when the search does not choose it.
    bool fromExpression() const { return m_fromExpression; }
    void setFromExpression(bool from) { m_fromExpression = from; }

    // A NULL key field of a record never satisfies the condition (rather than sorting below
    // every value).
    bool nullsCompareFalse() const { return m_nullsCompareFalse; }
    void setNullsCompareFalse(bool value) { m_nullsCompareFalse = value; }

    // -1: key fields are compared whole. Otherwise the last of the keyFieldCount() fields is a
    // text compared over its first partialLength() characters: a prefix search (see
    // CompareOptions::partialLength), whose matches form one run of the index.
    int32_t partialLength() const { return m_partialLength; }
    void setPartialLength(int32_t length) { m_partialLength = length; }

    // The session of the cursor the condition was made for (-1: none given).
    int32_t sessionId() const { return m_sessionId; }
    void setSessionId(int32_t id) { m_sessionId = id; }

    // What an index condition made from an expression answers: the conjuncts that need not be
    // evaluated again on records the condition selects, and the record fields its key holds.
    const std::vector<ExprNode*>& coveredConjuncts() const { return m_coveredConjuncts; }
    void addCoveredConjunct(ExprNode* conjunct) { m_coveredConjuncts.push_back(conjunct); }
    const IntegerArray& keyFieldNos() const { return m_keyFieldNos; }
    void addKeyFieldNo(int32_t fieldNo) { m_keyFieldNos.append(fieldNo); }

private:
    Expression* m_expression = nullptr;
    ScanKind m_kind = ScanKind::None;
    std::variant<MemoryBlock, std::span<const uint8_t>> m_key;
    int32_t m_keyFieldCount = 0;
    int32_t m_indexId = -1;
    bool m_fromExpression = false;
    std::vector<ExprNode*> m_coveredConjuncts;
    IntegerArray m_keyFieldNos;
    bool m_nullsCompareFalse = false;
    int32_t m_partialLength = -1;
    int32_t m_sessionId = -1;
};

// An ordered list of owned conditions. A slot may be empty after take(), until compact() or
// remove() drops it. Thread-safety: none.
class ScanSearchConditionArray {
public:
    int32_t count() const { return static_cast<int32_t>(m_items.size()); }

    // Appends an expression condition for `expression` (not owned) and returns it.
    ScanSearchCondition& addExpression(Expression* expression);
    // Appends a copy of `condition` (or takes it over) and returns it. A condition with neither an
    // expression nor an index throws 10388 "Invalid scan condition - indexID = %d, count = %d".
    ScanSearchCondition& add(const ScanSearchCondition& condition);
    ScanSearchCondition& add(ScanSearchCondition&& condition);

    // Throw 10413 "Invalid item number - ItemNo = %d, ItemCount = %d" for an index outside
    // [0, count()) and 10414 "Nil pointer occured" for an empty slot.
    ScanSearchCondition& item(int32_t index);
    const ScanSearchCondition& item(int32_t index) const;
    // Frees the condition at `index` and removes its slot.
    void remove(int32_t index);
    // Hands the condition at `index` to the caller and leaves its slot empty.
    std::unique_ptr<ScanSearchCondition> take(int32_t index);
    bool isEmptySlot(int32_t index) const;
    // Removes the empty slots, keeping the order of the others.
    void compact();
    void clear() { m_items.clear(); }

private:
    const std::unique_ptr<ScanSearchCondition>& slot(int32_t index) const;
    static void checkAddable(const ScanSearchCondition& condition);

    std::vector<std::unique_ptr<ScanSearchCondition>> m_items;
};

}  // namespace rk
