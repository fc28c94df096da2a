// Clock, sleep, random bytes and the physical-memory probe of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rk::os {

// Milliseconds of a monotonic clock; only differences are meaningful.
uint64_t tickMs();
void sleepMs(uint32_t milliseconds);

// Fills `buffer` from the system's random source (never fails; falls back to a seeded generator).
void randomBytes(void* buffer, size_t size);
// A random number from 0 to `bound` - 1; `bound` must be above 0.
uint32_t randomBelow(uint32_t bound);

// Physical memory available to new work, in bytes (MemAvailable of /proc/meminfo); 0 when unknown.
int64_t availablePhysicalMemory();

}  // namespace rk::os
