// Registration of the compression workloads (every algorithm and mode of buffer compression over
// generated catalogue text) and the summary lines printed after the pair table.
#pragma once

#include <ostream>

namespace rk::bench {

void registerCompressBenchmarks();
// One line per algorithm and mode that ran: ratio, compression and decompression speed.
void printCompressionLines(std::ostream& out);

}  // namespace rk::bench
