// How `rkdb sql` writes a result: values in the engine's text form, laid out as tab-separated
// lines or as a table of aligned columns.
#pragma once

#include <string>
#include <vector>

#include "engine/types/variant.h"

namespace rk::tools {

// A value in the engine's text form: integers in decimal, floats in the shortest text that reads
// back to the same number, truth values "True" / "False", dates "YYYY-MM-DD", times
// "HH:MM:SS[.mmm]", date-times "YYYY-MM-DD HH:MM:SS[.mmm]", texts as they are, binary values in
// hexadecimal. NULL gives `nullText`.
std::string valueText(const Variant& value, const std::string& nullText);

// `text` for one field of a line: tab, line feed, carriage return and backslash written as \t,
// \n, \r and \\.
std::string escapeField(const std::string& text);

enum class OutputFormat { Table, Tsv };

// One result as text: its column names and its rows, each value already in text form. Columns
// flagged numeric are aligned to the right in a table.
struct ResultText {
    std::vector<std::string> columns;
    std::vector<bool> numeric;
    std::vector<std::vector<std::string>> rows;
};

// The lines of `result`, each ending in a line feed. Tsv: the column names (when `header`), then
// one line per row, fields separated by tabs and escaped. Table: the same values escaped and
// padded to their column's width (in characters), columns two blanks apart, numeric ones to the
// right; with `header` a line of names and a line of dashes first. No line has blanks at its end.
std::string formatResult(const ResultText& result, OutputFormat format, bool header);

}  // namespace rk::tools
