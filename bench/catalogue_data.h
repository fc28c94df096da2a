// The catalogue of the catalogue workloads: the columns of the catalogue table `Details` (names,
// kinds and sizes as the catalogue program defines them) and its generated entries.
//
// Entry n (0 <= n < kCatalogueEntries) is made from n alone, so a process can make entries one at
// a time without holding them all (the memory probes do) and every run gets the same ones. Every
// value is plain ASCII and fits its column; titles are unique; an empty value stands for NULL.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rk::bench {

enum class ColumnKind : uint8_t { Text, Memo, Logical };

struct DetailsColumn {
    const char* name;
    ColumnKind kind;
    int32_t size;  // characters of a text column; 0 for the memo and the logical column
};

constexpr int kDetailsColumnCount = 32;
const std::array<DetailsColumn, kDetailsColumnCount>& detailsColumns();

// Column numbers (from 0) the workloads use.
constexpr int kTitleColumn = 0;
constexpr int kCategoryColumn = 1;
constexpr int kSummaryColumn = 12;
constexpr int kMarkedColumn = 23;
constexpr int kIdColumn = 31;

constexpr int kCatalogueEntries = 100000;
// The category the scan counts.
constexpr std::string_view kCountedCategory = "Drama";

// One entry: the text of every column (the memo's text for Summary; unused for Marked) and the
// Marked flag. The values share one string to keep 100 000 entries compact.
class CatalogueEntry {
public:
    std::string_view value(int column) const {
        return std::string_view(m_text).substr(
            m_bounds[static_cast<size_t>(column)],
            m_bounds[static_cast<size_t>(column) + 1] - m_bounds[static_cast<size_t>(column)]);
    }
    bool marked() const { return m_marked; }

private:
    friend CatalogueEntry catalogueEntry(int number);

    std::string m_text;
    std::array<uint32_t, kDetailsColumnCount + 1> m_bounds{};
    bool m_marked = false;
};

// Entry `number`. Throws std::logic_error when a generated value would not fit its column.
CatalogueEntry catalogueEntry(int number);
// The title of entry `number` (what catalogueEntry(number).value(kTitleColumn) holds).
std::string catalogueTitle(int number);
// Every entry, made once on first use (about 150 MB).
const std::vector<CatalogueEntry>& catalogueEntries();
// How many entries have the counted category.
int64_t countedCategoryEntries();

}  // namespace rk::bench
