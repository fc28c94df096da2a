// Registration of the storage workloads (files, page writes and page reads) and their pairs.
#pragma once

namespace rk::bench {

void registerStorageBenchmarks();

}  // namespace rk::bench
