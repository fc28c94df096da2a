// Bounded retrying of lock attempts that may meet another process's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "engine/os/system.h"

namespace rk {

// How often and how far apart a lock is tried before giving up. The default waits about
// 90 seconds; tests and tools may choose a shorter budget.
struct RetryBudget {
    RetryBudget() = default;
    RetryBudget(int attemptCount, uint32_t pauseMs, std::function<void()> waitStarts = {})
        : attempts(attemptCount), sleepMs(pauseMs), onWait(std::move(waitStarts)) {}

    int attempts = 4500;
    uint32_t sleepMs = 20;
    // Called once when the first attempt is refused and a wait begins (a tool says what it is
    // waiting for); may be empty.
    std::function<void()> onWait;
};

// Calls `tryLock` up to `budget.attempts` times, sleeping between failures; returns whether
// one call succeeded.
template <typename TryLock>
bool retryLock(const RetryBudget& budget, TryLock&& tryLock) {
    for (int attempt = 0; attempt < budget.attempts; ++attempt) {
        if (attempt > 0)
            os::sleepMs(budget.sleepMs);
        if (tryLock())
            return true;
        if (attempt == 0 && budget.attempts > 1 && budget.onWait)
            budget.onWait();
    }
    return false;
}

}  // namespace rk
