// QueryAutoIncValues: where the LASTAUTOINC function of a query's statements reads the last value
// the query's session gave an autoincrement column. It opens the named table read-only through a
// table component on the query's session and database (the in-memory database for an in-memory
// query or when MEMORY is written) and keeps it open for the further rows of the run, so that a
// value read for every row costs no opening.
//
// Ownership: owned by its query; the tables it opened are its own and are closed by clear(),
// which the query calls when it lets its processor go. Not thread-safe.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "components/table.h"
#include "engine/expr/expr_bindings.h"

namespace rk {

class DataSet;

class QueryAutoIncValues final : public AutoIncValues {
public:
    // `query` gives the session and database names; it must outlive this object.
    explicit QueryAutoIncValues(const DataSet& query) : m_query(query) {}

    // The column type of `field`; nothing when the table has no such column. Throws the table
    // component's errors for a table that cannot be opened.
    std::optional<ColumnType> columnType(std::string_view table, bool inMemory, std::string_view field) override;
    // The last value the session's counter of that column gave, as a large integer (0 before it
    // gave any). Throws as columnType(), and the engine's error for a column that is no
    // autoincrement column of the table.
    Variant lastValue(std::string_view table, bool inMemory, std::string_view field) override;

    // Closes the tables opened so far.
    void clear() { m_tables.clear(); }

private:
    Table& openTable(std::string_view table, bool inMemory);

    const DataSet& m_query;
    // By upper-cased table name and in-memory flag.
    std::map<std::pair<std::string, bool>, std::unique_ptr<Table>> m_tables;
};

}  // namespace rk
