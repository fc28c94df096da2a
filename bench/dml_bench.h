// Registration of the data-changing SQL workloads: INSERT with parameters, UPDATE and DELETE over
// the catalogue of 100 000 entries, run by Reelkeep's SQL processor and by SQLite, and their pairs.
#pragma once

namespace rk::bench {

// Registers the benchmarks dml_<workload>/reelkeep and dml_<workload>/sqlite and their pairs.
void registerDmlBenchmarks();

}  // namespace rk::bench
