// Registration of the SQL workloads: the catalogue program's queries, a join of three tables and
// a grouping, run as SQL text by Reelkeep's SQL processor and by SQLite over the catalogue of
// 100 000 entries, and their pairs.
#pragma once

#include <string>

namespace rk::bench {

// The files of the SQL pairs, built once per run (not timed) in each engine: the catalogue of
// 100 000 entries (Title and Category indexed) with the tables Shelves and Media.
const std::string& ourSqlFile();
const std::string& sqliteSqlFile();

// Registers the benchmarks sql_<workload>/reelkeep and sql_<workload>/sqlite and their pairs.
void registerSqlBenchmarks();

}  // namespace rk::bench
