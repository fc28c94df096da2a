// Registration of the expression function workloads (UPPER, SUBSTRING, CAST, ROUND, CASE over the
// catalogue's rows) and their pairs with SQLite.
#pragma once

namespace rk::bench {

void registerFunctionBenchmarks();

}  // namespace rk::bench
