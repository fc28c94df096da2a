// Registration of the B-tree workloads (index builds, look-ups and range counts) and their pairs.
#pragma once

namespace rk::bench {

void registerBtreeBenchmarks();

}  // namespace rk::bench
