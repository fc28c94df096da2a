// Registration of the catalogue workloads (the catalogue table Details with 100 000 entries in
// each engine: one insert transaction, look-ups by title, a scan counting one category, a reopen
// and first read), their pairs, and the table of their peak memory.
#pragma once

#include <ostream>

namespace rk::bench {

// Registers the benchmarks and their memory probes; before startMemoryProbes().
void registerCatalogueBenchmarks();
// After the benchmarks: the peak resident memory of each engine doing the work of each catalogue
// workload that ran, each in a child process, as a Markdown table. Nothing when none ran.
void printCatalogueMemory(std::ostream& out);

}  // namespace rk::bench
