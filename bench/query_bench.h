// Registration of the query component's workloads: one-row queries as the program runs them
// through a query (parameter set, opened, its row read, closed) beside SQLite's prepare, bind and
// step, over the catalogue of the SQL pairs.
#pragma once

namespace rk::bench {

// Registers query_<workload>/reelkeep and query_<workload>/sqlite and their pairs.
void registerQueryBenchmarks();

}  // namespace rk::bench
