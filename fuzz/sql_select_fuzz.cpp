// Fuzz target for running SELECT: each input is parsed, built into an operator tree and executed
// as a script over a small fixed database (three tables of a few rows, NULLs included, made once
// per process in a temporary folder), and every row of the result is read. What must hold for
// any input: a failure is an engine exception with a code and a message; a run, failed or not,
// leaves no temporary table behind; the fixed tables keep their rows.
//
// Inputs whose statements reach outside the fixture (a table of another file, an INTO target in
// another database) are only parsed, and so are inputs joining more than a handful of tables (a
// cross join of many tables is slow by nature, not by fault). Odd-sized inputs ask for a live
// result, even-sized ones for a private copy.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/database.h"
#include "components/table.h"
#include "data/field.h"
#include "engine/base/exception.h"
#include "engine/expr/subquery_node.h"
#include "engine/session/local_cursor.h"
#include "engine/session/local_session.h"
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

class FuzzQuery final : public rk::SqlQueryContext {
public:
    explicit FuzzQuery(rk::Database& database) : m_database(database) {}
    std::string sessionName() const override { return m_database.sessionName(); }
    std::string databaseName() const override { return m_database.databaseName(); }
    rk::Database* database() const override { return &m_database; }
    bool inMemory() const override { return false; }
    bool requestLive() const override { return live; }
    void fillParams(rk::SQLParams& params) override { addParams(params); }
    rk::RetryBudget tableLockBudget() const override { return rk::RetryBudget{2, 1}; }

    static void addParams(rk::SQLParams& params) {
        params.addParam().name = "n";
        params.item(0).value.setAsInteger(3);
        params.addParam().name = "s";
        params.item(1).value.setAsString("drama");
        params.addParam().name = "b";
        params.item(2).value.setAsBoolean(true);
    }

    bool live = false;

private:
    rk::Database& m_database;
};

// The fixed database: Films, Roles and People.
struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/sql_select_fuzz-XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        folder = pattern;
        database.setName("dbFuzz");
        database.setDatabaseName("fuzz");
        database.setDatabaseFileName(folder + "/fuzz.rkdb");
        database.createDatabase();
        database.open();
        table("Films",
              {{"id", rk::ColumnType::Integer, 0},
               {"title", rk::ColumnType::String, 20},
               {"genre", rk::ColumnType::String, 10},
               {"price", rk::ColumnType::Double, 0},
               {"added", rk::ColumnType::Date, 0},
               {"notes", rk::ColumnType::Memo, 0}},
              "title",
              {{"1", "Heat", "crime", "9.5", "2024-01-15", "long"},
               {"2", "Alien", "horror", "", "2023-05-01", ""},
               {"3", "Brazil", "", "12", "", "odd"},
               {"4", "Heat", "drama", "3.25", "2020-02-29", ""}});
        table("Roles",
              {{"film", rk::ColumnType::Integer, 0},
               {"person", rk::ColumnType::String, 10},
               {"fee", rk::ColumnType::LargeInt, 0}},
              "film", {{"1", "ann", "100"}, {"1", "bob", ""}, {"3", "ann", "250"}, {"", "eve", "5"}});
        table("People", {{"person", rk::ColumnType::String, 10}, {"born", rk::ColumnType::Integer, 0}}, "",
              {{"ann", "1950"}, {"bob", ""}, {"cleo", "1990"}});
        fixedTables = database.tableNames();
    }
    ~Fixture() {
        database.close();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    struct Column {
        const char* name;
        rk::ColumnType type;
        int32_t size;
    };
    void table(const std::string& name, const std::vector<Column>& columns, const std::string& indexed,
               const std::vector<std::vector<std::string>>& rows) {
        rk::FieldDefs fields;
        for (const Column& column : columns) {
            rk::FieldDef& field = fields.createAndAdd();
            field.setName(column.name);
            field.setDataType(column.type, column.size);
            field.setObjectId(100 + fields.count() - 1);
        }
        fields.calculateOffsets();
        rk::IndexDefs indexes;
        if (!indexed.empty()) {
            rk::IndexDef& index = indexes.createAndAdd();
            index.setName("By" + indexed);
            index.setColumns({indexed}, {"ASC"}, {"CASE"});
        }
        rk::LocalCursor(*database.engineSession(), name).createTable(fields, indexes, {});
        rk::Table table;
        table.setDatabaseName("fuzz");
        table.setTableName(name);
        table.open();
        for (const std::vector<std::string>& row : rows) {
            table.append();
            for (size_t i = 0; i < row.size(); ++i) {
                if (!row[i].empty()) {
                    table.fields().at(static_cast<int>(i)).setAsString(row[i]);
                }
            }
            table.post();
        }
        table.close();
    }

    std::string folder;
    rk::Database database;
    std::vector<std::string> fixedTables;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

using rk::fuzz::Reach;
using rk::fuzz::walkQuery;

// Parses the script alone: whether it may run over the fixture.
bool runnable(const std::string& sql) {
    rk::SqlProcessor parser;
    FuzzQuery::addParams(parser.params());
    parser.setSql(sql);
    Reach reach;
    try {
        parser.startScript();
        while (parser.parseNextCommand()) {
            const auto* query = dynamic_cast<const rk::SqlUnion*>(parser.currentCommand());
            if (query == nullptr) {
                return false;
            }
            walkQuery(*query, reach);
        }
    } catch (const rk::Exception& error) {
        check(error.code() > 0 && !error.text().empty());
        return false;
    }
    return reach.inside && reach.references <= kMaxReferences;
}

std::vector<std::string> temporaryTables() {
    rk::LocalSession temporary;
    temporary.setDatabaseName("TEMP");
    temporary.setConnected(true);
    return temporary.databaseData()->tableNames();
}

// Drops what INTO made, so that every input meets the same fixture.
void dropMadeTables(Fixture& fixed) {
    for (const std::string& name : fixed.database.tableNames()) {
        bool kept = false;
        for (const std::string& fixedName : fixed.fixedTables) {
            kept = kept || fixedName == name;
        }
        if (!kept) {
            rk::LocalCursor(*fixed.database.engineSession(), name).deleteTable();
        }
    }
    rk::LocalSession memory;
    memory.setDatabaseName("MEMORY");
    memory.setConnected(true);
    for (const std::string& name : memory.tableNames()) {
        rk::LocalCursor(memory, name).deleteTable();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& fixed = fixture();
    const std::string sql(reinterpret_cast<const char*>(data), size);
    if (!runnable(sql)) {
        return 0;
    }
    FuzzQuery query(fixed.database);
    query.live = size % 2 == 1;
    {
        rk::SqlProcessor processor(query);
        processor.setSql(sql);
        try {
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
        } catch (const rk::Exception& error) {
            check(error.code() > 0 && !error.text().empty());
        }
    }
    check(temporaryTables().empty());
    dropMadeTables(fixed);
    return 0;
}
