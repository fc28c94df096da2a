// Fuzz target for the statements that change rows and tables: each input is parsed and run as a
// script over a scratch in-memory database, made afresh for every input (Films with a primary
// key, a unique and a plain index, an autoincrement and a memo column; Roles without an index;
// a few rows, NULLs included). What must hold for any input: a failure is an engine exception
// with a code and a message; no run leaves a temporary table behind; after a run every table
// left can be read to its end, its rows counted alike by a scan and by COUNT(*), and every row
// still found through each of its indexes.
//
// Inputs whose statements reach outside the scratch database (a table of another file, an INTO
// target in another database) are only parsed, and so are inputs naming more than a handful of
// tables (a cross join of many tables is slow by nature, not by fault).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/table.h"
#include "engine/base/exception.h"
#include "engine/expr/subquery_node.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
#include "sql/ddl_statement.h"
#include "sql/sql_data_statements.h"
#include "sql/sql_processor.h"
#include "sql/sql_query_context.h"
#include "sql/sql_subquery.h"
#include "sql/sql_union.h"
#include "statement_reach.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

constexpr int kMaxReferences = 6;

class ScratchQuery final : public rk::SqlQueryContext {
public:
    std::string sessionName() const override { return "Default"; }
    std::string databaseName() const override { return "MEMORY"; }
    rk::Database* database() const override { return nullptr; }
    bool inMemory() const override { return true; }
    bool requestLive() const override { return false; }
    void fillParams(rk::SQLParams& params) override { addParams(params); }
    rk::RetryBudget tableLockBudget() const override { return rk::RetryBudget{2, 1}; }
    rk::RetryBudget changeLockBudget() const override { return rk::RetryBudget{2, 1}; }
    rk::RetryBudget updateRetryBudget() const override { return rk::RetryBudget{1, 1}; }

    static void addParams(rk::SQLParams& params) {
        params.addParam().name = "n";
        params.item(0).value.setAsInteger(3);
        params.addParam().name = "s";
        params.item(1).value.setAsString("drama");
    }
};

using rk::fuzz::Reach;
using rk::fuzz::walkExpression;
using rk::fuzz::walkQuery;
using rk::fuzz::walkSelect;

void walkTarget(const rk::TableName& target, Reach& reach) {
    ++reach.references;
    reach.inside = reach.inside && target.database.empty();
}

void walkCommand(const rk::SqlCommand* command, Reach& reach) {
    if (const auto* query = dynamic_cast<const rk::SqlUnion*>(command)) {
        walkQuery(*query, reach);
    } else if (const auto* insert = dynamic_cast<const rk::SqlInsert*>(command)) {
        walkTarget(insert->target(), reach);
        for (const rk::SqlInsert::Row& row : insert->rows()) {
            for (const auto& value : row) {
                walkExpression(value.get(), reach);
            }
        }
        if (insert->source() != nullptr) {
            walkQuery(*insert->source(), reach);
        }
    } else if (const auto* rows = dynamic_cast<const rk::SqlRowStatement*>(command)) {
        walkTarget(rows->target(), reach);
        walkSelect(rows->rowQuery(), reach);
        if (const auto* update = dynamic_cast<const rk::SqlUpdate*>(command)) {
            for (const rk::SqlAssignment& assignment : update->assignments()) {
                walkExpression(assignment.value.get(), reach);
            }
            walkExpression(update->rowValues(), reach);
        }
    } else if (const auto* table = dynamic_cast<const rk::DdlTableStatement*>(command)) {
        walkTarget(table->target(), reach);
    }
}

// Parses the script alone: whether it may run over the scratch database.
bool runnable(const std::string& sql) {
    rk::SqlProcessor parser;
    ScratchQuery::addParams(parser.params());
    parser.setSql(sql);
    Reach reach;
    try {
        parser.startScript();
        while (parser.parseNextCommand()) {
            walkCommand(parser.currentCommand(), reach);
        }
    } catch (const rk::Exception& error) {
        check(error.code() > 0 && !error.text().empty());
        return false;
    }
    return reach.inside && reach.references <= kMaxReferences;
}

std::vector<std::string> tablesOf(const char* database) {
    rk::LocalSession session;
    session.setDatabaseName(database);
    session.setConnected(true);
    return session.tableNames();
}

void dropMemoryTables() {
    rk::LocalSession memory;
    memory.setDatabaseName("MEMORY");
    memory.setConnected(true);
    for (const std::string& name : memory.tableNames()) {
        rk::LocalCursor(memory, name).deleteTable();
    }
}

void runScript(const std::string& sql) {
    ScratchQuery query;
    rk::SqlProcessor processor(query);
    processor.setSql(sql);
    processor.execute();
    if (rk::Table* result = processor.resultTable()) {
        const int columns = result->fieldCount();
        for (result->first(); !result->eof(); result->next()) {
            for (int i = 0; i < columns; ++i) {
                rk::Variant value;
                result->getFieldValue(i, value);
            }
        }
    }
}

void makeScratchTables() {
    runScript(
        "create table Films (id autoinc primary key, title varchar(20) not null unique, year integer, "
        "genre varchar(10), notes memo);"
        "create index ByYear on Films (year desc, genre nocase);"
        "insert into Films (title, year, genre, notes) values ('Heat', 1995, 'crime', 'long'), "
        "('Alien', 1979, 'horror', null), ('Brazil', null, null, 'odd'), ('Ran', 1985, 'drama', '');"
        "create table Roles (film integer, person varchar(10), fee largeint);"
        "insert into Roles values (1, 'ann', 100), (1, 'bob', null), (3, 'ann', 250), (null, 'eve', 5)");
}

// Every table left is whole: a scan and COUNT(*) agree, and each index reaches every row.
void checkTables() {
    rk::LocalSession memory;
    memory.setDatabaseName("MEMORY");
    memory.setConnected(true);
    for (const std::string& name : memory.tableNames()) {
        rk::Table table;
        table.setInMemory(true);
        table.setTableName(name);
        table.open();
        int64_t scanned = 0;
        for (table.first(); !table.eof(); table.next()) {
            ++scanned;
        }
        check(scanned == table.recordCount());
        table.updateIndexDefs();
        const int indexes = table.indexDefs().count();
        std::vector<std::string> names;
        for (int i = 0; i < indexes; ++i) {
            names.push_back(table.indexDefs().at(i).name);
        }
        for (const std::string& index : names) {
            table.setIndexName(index);
            int64_t ordered = 0;
            for (table.first(); !table.eof(); table.next()) {
                ++ordered;
            }
            check(ordered == scanned);
        }
        table.close();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string sql(reinterpret_cast<const char*>(data), size);
    if (!runnable(sql)) {
        return 0;
    }
    dropMemoryTables();
    makeScratchTables();
    try {
        runScript(sql);
    } catch (const rk::Exception& error) {
        check(error.code() > 0 && !error.text().empty());
    }
    check(tablesOf("TEMP").empty());
    checkTables();
    dropMemoryTables();
    return 0;
}
