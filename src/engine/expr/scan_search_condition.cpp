/*
 * Implements scan conditions and their container. A condition's key lives in a variant that either
 * owns a MemoryBlock copy or borrows a caller's span. Copying always produces an owned key, and
 * mutableKey turns a borrowed key into an owned one before handing out writable bytes. The array
 * holds conditions in unique_ptr slots that take() can empty. item, remove and take reach a slot
 * only through slot(), which throws on a bad index or an empty slot.
 */
#include "engine/expr/scan_search_condition.h"

#include <algorithm>

#include "engine/base/exception.h"

namespace rk {

namespace {

// A borrowed key only records the span, so the caller's buffer must outlive the condition.
// Otherwise the bytes are copied into a new MemoryBlock.
std::variant<MemoryBlock, std::span<const uint8_t>> keyOf(std::span<const uint8_t> key, bool borrow) {
    if (borrow) {
        return key;
    }
    return MemoryBlock::copyOf(key);
}

}  // namespace

ScanSearchCondition::ScanSearchCondition(ScanKind kind, int32_t indexId, std::span<const uint8_t> key,
                                         int32_t keyFieldCount, bool borrowKey)
    : m_kind(kind), m_key(keyOf(key, borrowKey)), m_keyFieldCount(keyFieldCount), m_indexId(indexId) {}

// The key is always copied into an owned block, even when `other` borrows it, so the copy never
// depends on the other condition's buffer.
ScanSearchCondition::ScanSearchCondition(const ScanSearchCondition& other)
    : m_expression(other.m_expression),
      m_kind(other.m_kind),
      m_key(MemoryBlock::copyOf(other.key())),
      m_keyFieldCount(other.m_keyFieldCount),
      m_indexId(other.m_indexId),
      m_fromExpression(other.m_fromExpression),
      m_coveredConjuncts(other.m_coveredConjuncts),
      m_keyFieldNos(other.m_keyFieldNos),
      m_nullsCompareFalse(other.m_nullsCompareFalse),
      m_partialLength(other.m_partialLength),
      m_sessionId(other.m_sessionId) {}

ScanSearchCondition& ScanSearchCondition::operator=(const ScanSearchCondition& other) {
    if (this != &other) {
        // Copies first and then move-assigns, so a copy that throws leaves *this unchanged.
        ScanSearchCondition copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::span<const uint8_t> ScanSearchCondition::key() const {
    if (const auto* borrowed = std::get_if<std::span<const uint8_t>>(&m_key)) {
        return *borrowed;
    }
    const auto& owned = std::get<MemoryBlock>(m_key);
    // A default-constructed variant holds an empty MemoryBlock, so an expression condition reports
    // an empty key.
    return owned.empty() ? std::span<const uint8_t>() : owned.bytes();
}

std::span<uint8_t> ScanSearchCondition::mutableKey() {
    if (const auto* borrowed = std::get_if<std::span<const uint8_t>>(&m_key)) {
        // Afterwards borrowedKey() is false, and writes go to the condition's own copy rather than
        // the borrowed buffer.
        m_key = MemoryBlock::copyOf(*borrowed);
    }
    auto& owned = std::get<MemoryBlock>(m_key);
    return owned.empty() ? std::span<uint8_t>() : owned.bytes();
}

ScanSearchCondition& ScanSearchConditionArray::addExpression(Expression* expression) {
    return *m_items.emplace_back(std::make_unique<ScanSearchCondition>(expression));
}

void ScanSearchConditionArray::checkAddable(const ScanSearchCondition& condition) {
    // A condition needs an expression or an index id of 0 or more. The error carries the id and
    // the key field count.
    if (condition.expression() == nullptr && condition.indexId() < 0) {
        throw Exception(error::kScanConditionInvalid, condition.indexId(), condition.keyFieldCount());
    }
}

ScanSearchCondition& ScanSearchConditionArray::add(const ScanSearchCondition& condition) {
    checkAddable(condition);
    return *m_items.emplace_back(std::make_unique<ScanSearchCondition>(condition));
}

ScanSearchCondition& ScanSearchConditionArray::add(ScanSearchCondition&& condition) {
    checkAddable(condition);
    return *m_items.emplace_back(std::make_unique<ScanSearchCondition>(std::move(condition)));
}

const std::unique_ptr<ScanSearchCondition>& ScanSearchConditionArray::slot(int32_t index) const {
    if (index < 0 || index >= count()) {
        throw Exception(error::kScanConditionItemNo, index, count());
    }
    const auto& item = m_items[static_cast<size_t>(index)];
    if (!item) {
        throw Exception(error::kScanConditionSlotEmpty);
    }
    return item;
}

ScanSearchCondition& ScanSearchConditionArray::item(int32_t index) {
    return *slot(index);
}

const ScanSearchCondition& ScanSearchConditionArray::item(int32_t index) const {
    return *slot(index);
}

void ScanSearchConditionArray::remove(int32_t index) {
    // Called only for its checks: an index outside [0, count()) or an empty slot throws before
    // anything is erased.
    slot(index);
    m_items.erase(m_items.begin() + index);
}

std::unique_ptr<ScanSearchCondition> ScanSearchConditionArray::take(int32_t index) {
    slot(index);
    // The slot stays in place as nullptr, so count() and the positions of later items do not
    // change until compact().
    return std::move(m_items[static_cast<size_t>(index)]);
}

// Unlike slot(), this reports an empty slot instead of throwing.
bool ScanSearchConditionArray::isEmptySlot(int32_t index) const {
    if (index < 0 || index >= count()) {
        throw Exception(error::kScanConditionItemNo, index, count());
    }
    return m_items[static_cast<size_t>(index)] == nullptr;
}

void ScanSearchConditionArray::compact() {
    // Erase-remove drops every null slot and keeps the rest in their order.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
}

}  // namespace rk
