// Registration of the text workloads (LIKE matching, case-insensitive ordering) and their pairs.
#pragma once

namespace rk::bench {

void registerTextBenchmarks();

}  // namespace rk::bench
