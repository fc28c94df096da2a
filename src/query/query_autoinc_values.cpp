/*
 * Serves LASTAUTOINC lookups from read-only table components that stay open: columnType() and
 * lastValue() both go through openTable(), which creates a component on first request and reuses
 * it afterwards, so reads for every row of a run cost no reopening.
 */
#include "query/query_autoinc_values.h"

#include "components/dataset.h"
#include "engine/types/collation.h"

namespace rk {

Table& QueryAutoIncValues::openTable(std::string_view table, bool inMemory) {
    // The upper-cased name makes differently cased spellings of one table share a component; the
    // map's operator[] creates an empty slot on the first request.
    std::unique_ptr<Table>& slot = m_tables[{upperCase(table), inMemory}];
    if (slot == nullptr) {
        auto opened = std::make_unique<Table>();
        opened->setSessionName(m_query.sessionName());
        opened->setDatabaseName(inMemory ? std::string(DataSet::kMemoryDatabaseName) : m_query.databaseName());
        opened->setTableName(std::string(table));
        opened->setReadOnly(true);
        slot = std::move(opened);
    }
    // A table its database closed meanwhile is opened again.
    if (!slot->active())
        slot->open();
    return *slot;
}

std::optional<ColumnType> QueryAutoIncValues::columnType(std::string_view table, bool inMemory,
                                                         std::string_view field) {
    const FieldDefs& fields = openTable(table, inMemory).cursor()->tableFields();
    // A negative index means no such column, so nothing is returned instead of a throw.
    const int index = fields.indexOfName(field);
    if (index < 0)
        return std::nullopt;
    return fields[index].columnType();
}

Variant QueryAutoIncValues::lastValue(std::string_view table, bool inMemory, std::string_view field) {
    Variant value;
    value.setAsLargeInt(openTable(table, inMemory).lastAutoInc(field));
    return value;
}

}  // namespace rk
