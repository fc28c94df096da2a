// Registration of the SQL workloads: the catalogue program's queries, a join of three tables and
// a grouping, run as SQL text by Reelkeep's SQL processor and by SQLite over the catalogue of
// 100 000 entries, and their pairs.
#pragma once

namespace rk::bench {

// Registers the benchmarks sql_<workload>/reelkeep and sql_<workload>/sqlite and their pairs.
void registerSqlBenchmarks();

}  // namespace rk::bench
