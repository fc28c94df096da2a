#include "engine/os/system.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace rk::os {

uint64_t tickMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void randomBytes(void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (done < size) {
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

int64_t availablePhysicalMemory() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    char line[256];
    int64_t kib = 0;
    while (std::fgets(line, sizeof line, f)) {
        long long value;
        if (std::sscanf(line, "MemAvailable: %lld kB", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(f);
    return kib * 1024;
}

}  // namespace rk::os
