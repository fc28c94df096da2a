// Clock, sleep, random bytes and the physical-memory probe of the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rk::os {

// Milliseconds of a monotonic clock; only differences are meaningful.
uint64_t tickMs();

// The wall clock in the user's time zone, split into calendar fields (month and day from 1).
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
LocalTime localTime();
void sleepMs(uint32_t milliseconds);

// Fills `buffer` from the system's random source (never fails; falls back to a seeded generator).
void randomBytes(void* buffer, size_t size);
// A random number from 0 to `bound` - 1; `bound` must be above 0.
uint32_t randomBelow(uint32_t bound);
// The same from a fast generator of the calling thread, seeded once from randomBytes() (and again
// in a child after fork, so parent and child do not repeat each other). No system call after the
// seeding; not for secrets, only for values that must merely be spread, such as page stamps.
uint32_t fastRandomBelow(uint32_t bound);

// Physical memory available to new work, in bytes (MemAvailable of /proc/meminfo); 0 when unknown.
int64_t availablePhysicalMemory();

}  // namespace rk::os
