// Registration of the repair workloads: the catalogue of 100 000 entries copied into a fresh file
// by Reelkeep's database copy and repaired in place, beside SQLite's VACUUM INTO of the same data,
// and their pairs.
#pragma once

namespace rk::bench {

// Registers the benchmarks repair_<workload>/reelkeep and repair_<workload>/sqlite and their pairs.
void registerRepairBenchmarks();

}  // namespace rk::bench
