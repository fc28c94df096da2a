/*
 * Process-wide helpers over the standard library and Linux calls: a monotonic millisecond tick,
 * the local wall clock, sleeping, random bytes and available physical memory. randomBelow draws
 * from randomBytes. fastRandomBelow draws from a per-thread generator seeded from randomBytes,
 * which reseeds in a forked child because a pthread_atfork child handler bumps a shared generation
 * counter.
 */
#include "engine/os/system.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <thread>

namespace rk::os {

uint64_t tickMs() {
    using namespace std::chrono;
    // steady_clock never goes backwards, but its starting point is unspecified.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LocalTime localTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const time_t seconds = system_clock::to_time_t(now);
    // Before 1970 this remainder would be negative, so it is clamped to 0 below.
    const auto millisecond = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    struct tm fields {};
    localtime_r(&seconds, &fields);
    // A leap second reads as the second before it.
    return LocalTime{fields.tm_year + 1900,
                     fields.tm_mon + 1,
                     fields.tm_mday,
                     fields.tm_hour,
                     fields.tm_min,
                     std::min(fields.tm_sec, 59),
                     static_cast<int>(millisecond < 0 ? 0 : millisecond)};
}

void sleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void randomBytes(void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        // getrandom may fill fewer bytes than asked. EINTR and a return of 0 are tried again, and
        // any other error ends the loop.
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (done < size) {
        // The generator is shared by every thread, hence the mutex. Each remaining byte is the low
        // 8 bits of one draw.
        static std::mutex mutex;
        static std::mt19937_64 fallback(std::random_device{}());
        std::lock_guard lock(mutex);
        for (; done < size; ++done)
            out[done] = static_cast<uint8_t>(fallback());
    }
}

uint32_t randomBelow(uint32_t bound) {
    // Rejection sampling keeps every value equally likely.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    uint32_t value;
    do {
        randomBytes(&value, sizeof value);
    } while (value >= limit);
    return value % bound;
}

namespace {

// Advanced in a child process after fork, so that the child seeds its generators afresh.
std::atomic<uint64_t> g_forkGeneration{0};

void countFork() {
    g_forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

// A 64-bit state stepped by a Weyl sequence and mixed (splitmix64).
class FastGenerator {
public:
    uint32_t next() {
        const uint64_t generation = g_forkGeneration.load(std::memory_order_relaxed);
        if (!m_seeded || generation != m_generation) {
            // Registered once per process, on the first seeding, and the handler runs only in the
            // child.
            static const int registered = ::pthread_atfork(nullptr, nullptr, countFork);
            (void)registered;
            randomBytes(&m_state, sizeof m_state);
            m_generation = g_forkGeneration.load(std::memory_order_relaxed);
            m_seeded = true;
        }
        // Each call steps the state by a fixed increment and mixes the result. The upper 32 bits
        // of the mixed value are returned.
        m_state += UINT64_C(0x9E3779B97F4A7C15);
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * UINT64_C(0xBF58476D1CE4E5B9);
        z = (z ^ (z >> 27)) * UINT64_C(0x94D049BB133111EB);
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }

private:
    uint64_t m_state = 0;
    uint64_t m_generation = 0;
    bool m_seeded = false;
};

}  // namespace

uint32_t fastRandomBelow(uint32_t bound) {
    thread_local FastGenerator generator;
    // The same rejection as in randomBelow, applied to the generator's values.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    uint32_t value;
    do {
        value = generator.next();
    } while (value >= limit);
    return value % bound;
}

int64_t availablePhysicalMemory() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        long long value;
        // Only the MemAvailable line is used. A file without that line leaves 0, as does a missing
        // /proc/meminfo.
        if (std::sscanf(line, "MemAvailable: %lld kB", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

}  // namespace rk::os
