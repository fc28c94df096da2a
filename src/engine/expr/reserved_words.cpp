/*
 * Maps reserved-word numbers to their upper-case text and back. Number to text indexes the table
 * directly. Text to number upper-cases ASCII letters into a stack buffer and binary-searches a
 * copy of the table sorted at compile time. A static_assert on that sorted copy rejects duplicate
 * words when the build runs.
 */
#include "engine/expr/reserved_words.h"

#include <algorithm>
#include <utility>

namespace rk {
namespace {

// In number order: a word's position is its ReservedWord value.
// clang-format off
constexpr std::array<std::string_view, kReservedWordCount> kWords = {
    "ABSOLUTE", "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "ARE", "AS", "ASC", "ASSERTION", "AT",
    "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED", "CASE",
    "CAST", "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH", "CHECK", "CLOSE", "COALESCE",
    "COLLATE", "COLLATION", "COLUMN", "COMMIT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE",
    "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE",
    "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISCONNECT",
    "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE", "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC",
    "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM",
    "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN",
    "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERSECT", "INTERVAL",
    "INTO", "IS", "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING", "LEFT", "LEVEL", "LIKE", "LOCAL",
    "LOWER", "MATCH", "MAX", "MEMORY", "MIN", "MINUS", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL",
    "NCHAR", "NEXT", "NO", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF", "ON", "ONLY", "OPEN", "OPTION",
    "OR", "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL", "POSITION", "PRECISION", "PREPARE", "PRESERVE",
    "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES", "RELATIVE", "RESTRICT",
    "REVOKE", "RIGHT", "ROLLBACK", "ROWS", "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION",
    "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE", "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING",
    "SUM", "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO",
    "TOP", "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE", "UNKNOWN",
    "UPDATE", "UPPER", "USAGE", "USER", "USING", "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN", "WHENEVER",
    "WHERE", "WITH", "WORK", "WRITE", "YEAR", "ZONE", "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE",
    "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC", "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM", "RTRIM", "POS", "LENGTH",
    "SYSDATE", "NOW", "TODATE", "TOSTRING", "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT", "LASTVALUE", "MAXVALUE",
    "MINVALUE", "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE", "STARTVALUE", "RENAME", "START",
    "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM", "IF", "TRUNCATE", "ABS", "ACOS", "ASIN", "ATAN", "CEIL", "COS", "EXP",
    "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN", "SQR", "SQRT", "HALFEVEN", "HALFPOS", "HALFNEG",
    "HALFDOWN", "HALFUP", "RNDNEG", "RNDPOS", "RNDDOWN", "RNDUP",
};
// clang-format on

constexpr size_t kLongestWord = std::ranges::max(kWords, {}, &std::string_view::size).size();

// Pairs a word's text with its number, so the number survives sorting by text.
struct SortedEntry {
    std::string_view text;
    ReservedWord word;
};

// The table sorted by text, built at compile time, for binary search.
constexpr std::array<SortedEntry, kReservedWordCount> kSorted = [] {
    // Entry i starts with table position i as its ReservedWord number, and the sort then reorders
    // the entries by text.
    std::array<SortedEntry, kReservedWordCount> sorted{};
    for (int i = 0; i < kReservedWordCount; ++i) {
        sorted[i] = {kWords[i], static_cast<ReservedWord>(i)};
    }
    std::ranges::sort(sorted, {}, &SortedEntry::text);
    return sorted;
}();

// After sorting, equal texts would sit next to each other. So any duplicate word stops the build
// instead of making a lookup ambiguous.
static_assert(std::ranges::adjacent_find(kSorted, {}, &SortedEntry::text) == kSorted.end(),
              "reserved words must be unique");

}  // namespace

std::string_view reservedWordText(ReservedWord word) {
    const auto index = static_cast<size_t>(word);
    // A number at or beyond the table size, such as None, gives an empty view instead of reading
    // past the array.
    return index < kWords.size() ? kWords[index] : std::string_view();
}

std::optional<ReservedWord> findReservedWord(std::string_view text) {
    // Rejecting empty text and text longer than the longest word also keeps the copy below within
    // the fixed-size buffer.
    if (text.empty() || text.size() > kLongestWord) {
        return std::nullopt;
    }
    char upper[kLongestWord];
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a-z are shifted to upper case and every other byte is copied unchanged, so "select"
        // and "SeLeCt" both become SELECT.
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view key(upper, text.size());
    // lower_bound finds the first entry not below the key, so the text is a word only when that
    // entry exists and is equal. For example, "SELEC" lands on SELECT and is rejected.
    const auto it = std::ranges::lower_bound(kSorted, key, {}, &SortedEntry::text);
    if (it == kSorted.end() || it->text != key) {
        return std::nullopt;
    }
    return it->word;
}

}  // namespace rk
