// Generated catalogue text: summaries of films in English sentences built from word lists, the
// same for every run (the caller's generator decides). The compression workloads compress such
// summaries; the catalogue workloads store them in their memo column.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <string>

namespace rk::bench {

// `length` bytes of summary text (whole sentences, the last one cut), drawn from `generator`.
std::string summaryText(std::mt19937& generator, size_t length);

// The people's names the summaries use, for other generated columns.
std::span<const char* const> firstNames();
std::span<const char* const> lastNames();

}  // namespace rk::bench
