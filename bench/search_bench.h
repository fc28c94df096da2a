// Registration of the search workloads: restricted cursors over the catalogue table Details
// (100 000 entries, Title and Category indexed) beside the same SELECTs in SQLite.
#pragma once

namespace rk::bench {

void registerSearchBenchmarks();

}  // namespace rk::bench
