// IntegerArray: a growable list of signed 32-bit integers.
//
// The search machinery keeps small lists of numbers with it (the fields an index condition
// covers, column numbers); this is their container. Its storage grows by a step that starts
// small and doubles on each growth, up to a largest step fixed at creation, so that short lists
// stay small and long ones do not reallocate for every few appends.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rk {

// Ownership: owns its items; copies are independent. Thread-safety: none.
// Invariants: count() <= capacity(); the growth step lies in [1, maxGrowthStep()].
class IntegerArray {
public:
    static constexpr int32_t kDefaultInitialStep = 4;
    static constexpr int32_t kDefaultMaxGrowthStep = 1024;

    // Steps below 1 count as 1; a largest step below the first step is raised to it.
    explicit IntegerArray(int32_t initialStep = kDefaultInitialStep, int32_t maxGrowthStep = kDefaultMaxGrowthStep);

    int32_t count() const { return static_cast<int32_t>(m_items.size()); }
    int32_t capacity() const { return static_cast<int32_t>(m_items.capacity()); }
    int32_t maxGrowthStep() const { return m_maxGrowthStep; }
    std::span<const int32_t> items() const { return m_items; }

    // Throws 30611 "List index out of bounds (%d)" for an index outside [0, count()).
    int32_t item(int32_t index) const;
    // Throws 30611 when the list already holds INT32_MAX items.
    void append(int32_t value);
    // Removes the item at `index`, moving the later ones down. Throws 30611 for a bad index.
    void deleteAt(int32_t index);
    bool contains(int32_t value) const;
    // Position of the first item equal to `value`, or -1.
    int32_t indexOf(int32_t value) const;
    // Removes every item; the storage stays.
    void clear() { m_items.clear(); }

private:
    void checkIndex(int32_t index) const;

    std::vector<int32_t> m_items;
    int32_t m_growthStep;
    int32_t m_maxGrowthStep;
};

}  // namespace rk
