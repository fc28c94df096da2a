// Peak resident memory of a workload, measured in a child process of its own.
//
// A child forked from rkbench itself would start with everything the benchmarks left in the
// process: the generated data, the heap the C library kept, the pages both engines touched. So
// rkbench forks one small server process before any workload runs (startMemoryProbes()), while
// the process is still nearly empty; each measurement is a fresh child of that server, which runs
// the probe named by the request, reads VmHWM (its peak resident set) from /proc/self/status and
// reports it. Probes are registered by name before the server starts; a request carries the
// probe's name and one argument (a file path, say).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rk::bench {

// What one child reported, in KiB: its resident set before the probe ran and its peak after.
struct MemoryUse {
    int64_t startKiB = 0;
    int64_t peakKiB = 0;
};

// Registers a probe; only before startMemoryProbes().
void addMemoryProbe(const std::string& name, std::function<void(const std::string& argument)> probe);
// Forks the server. Call once, before any workload runs.
void startMemoryProbes();
// Runs probe `name` with `argument` in a new child of the server and returns what it reported.
// Throws std::runtime_error when the server is not running or the child failed (with its message).
MemoryUse measureMemory(const std::string& name, const std::string& argument);
// Ends the server and waits for it.
void stopMemoryProbes();

}  // namespace rk::bench
