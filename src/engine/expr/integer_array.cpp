/*
 * Implements the integer list: indexed access checked against the count, appends that reserve
 * storage in growing steps, removal that shifts later items down, and a linear search.
 */
#include "engine/expr/integer_array.h"

#include <algorithm>

#include "engine/base/exception.h"

namespace rk {

IntegerArray::IntegerArray(int32_t initialStep, int32_t maxGrowthStep)
    : m_growthStep(std::max(initialStep, 1)), m_maxGrowthStep(std::max(maxGrowthStep, std::max(initialStep, 1))) {}

void IntegerArray::checkIndex(int32_t index) const {
    if (index < 0 || index >= count()) {
        throw Exception(error::kDefinitionIndexOutOfBounds, index);
    }
}

int32_t IntegerArray::item(int32_t index) const {
    checkIndex(index);
    return m_items[static_cast<size_t>(index)];
}

void IntegerArray::append(int32_t value) {
    if (count() == INT32_MAX) {
        throw Exception(error::kDefinitionIndexOutOfBounds, count());
    }
    if (m_items.size() == m_items.capacity()) {
        // Grows capacity by the current step, then doubles the step up to the largest one. With
        // the defaults, capacity goes 0→4→12→28, and steps 4, 8, 16 are capped at 1024.
        const int64_t wanted = std::min<int64_t>(int64_t{capacity()} + m_growthStep, INT32_MAX);
        m_items.reserve(static_cast<size_t>(wanted));
        // The INT32_MAX / 2 test keeps the doubling from overflowing int32_t.
        m_growthStep = std::min(m_growthStep > INT32_MAX / 2 ? INT32_MAX : m_growthStep * 2, m_maxGrowthStep);
    }
    m_items.push_back(value);
}

void IntegerArray::deleteAt(int32_t index) {
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
}

bool IntegerArray::contains(int32_t value) const {
    return indexOf(value) >= 0;
}

int32_t IntegerArray::indexOf(int32_t value) const {
    const auto found = std::find(m_items.begin(), m_items.end(), value);
    return found == m_items.end() ? -1 : static_cast<int32_t>(found - m_items.begin());
}

}  // namespace rk
