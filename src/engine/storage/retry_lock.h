// Bounded retrying of lock attempts that may meet another process's lock.
#pragma once

#include <cstdint>

#include "engine/os/system.h"

namespace rk {

// How often and how far apart a lock is tried before giving up. The default waits about
// 90 seconds; tests and tools may choose a shorter budget.
struct RetryBudget {
    int attempts = 4500;
    uint32_t sleepMs = 20;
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
    }
    return false;
}

}  // namespace rk
