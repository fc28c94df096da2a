// Running SQL in tests: a query context over a Database component of the default session, a
// database file in a temporary folder, tables made and filled through engine cursors, and the
// rows of a result as texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "components/database.h"
#include "components/table.h"
#include "data/field.h"
#include "engine/base/exception.h"
#include "engine/session/local_cursor.h"
#include "sql/sql_processor.h"
#include "sql/sql_query_context.h"
#include "support/temp_dir.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk::test {

// The query a test runs statements for: the database "videos" of the default session.
class TestQuery final : public SqlQueryContext {
public:
    explicit TestQuery(Database& database) : m_database(database) {}

    std::string sessionName() const override { return m_database.sessionName(); }
    std::string databaseName() const override { return memory ? "MEMORY" : m_database.databaseName(); }
    Database* database() const override { return &m_database; }
    bool inMemory() const override { return memory; }
    bool requestLive() const override { return live; }
    void fillParams(SQLParams& params) override {
        for (const auto& [name, value] : this->params) {
            SQLParam& param = params.addParam();
            param.name = name;
            param.value = value;
        }
    }
    RetryBudget tableLockBudget() const override { return lockBudget; }

    bool live = false;
    bool memory = false;
    // In order; a name may repeat.
    std::vector<std::pair<std::string, Variant>> params;
    // One parameter, holding a text.
    void setTextParam(const std::string& name, const std::string& text) {
        Variant value;
        value.setAsString(text);
        params = {{name, value}};
    }
    RetryBudget lockBudget{900, 100};

private:
    Database& m_database;
};

// A value of a row given to insert(): NULL, an integer, a float, a text or a truth value.
using Cell = std::variant<std::monostate, int64_t, double, std::string, bool>;
inline const Cell kNull{};

struct ColumnSpec {
    std::string name;
    ColumnType type;
    int32_t size = 0;
};

struct IndexSpec {
    std::string name;
    std::vector<std::string> columns;
    bool descending = false;
    bool caseInsensitive = false;
};

// The text of a value as the tests compare it: "NULL", integers in decimal, floats as printed
// with up to 15 significant digits, truth values "True" / "False", dates as their text.
inline std::string cellText(const Variant& value) {
    if (value.isNull()) {
        return "NULL";
    }
    switch (value.dataType()) {
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
        case StorageType::Currency: {
            char text[64];
            std::snprintf(text, sizeof text, "%.15g", value.asDouble());
            return text;
        }
        case StorageType::Logical:
            return value.asBoolean() ? "True" : "False";
        default:
            return value.asString();
    }
}

using Rows = std::vector<std::vector<std::string>>;

// A file videos.rkdb opened through the component dbVideos (database "videos") of the default
// session, and a processor running statements for a query on it.
class SqlTest : public ::testing::Test {
protected:
    SqlTest() {
        database.setName("dbVideos");
        database.setDatabaseName("videos");
        database.setDatabaseFileName(file);
        database.createDatabase();
        database.open();
    }

    void createTable(const std::string& name, const std::vector<ColumnSpec>& columns,
                     const std::vector<IndexSpec>& indexes = {}) {
        FieldDefs fields;
        for (const ColumnSpec& column : columns)
            addField(fields, column.name, column.type, column.size);
        fields.calculateOffsets();
        IndexDefs indexDefs;
        for (const IndexSpec& index : indexes) {
            IndexDef& def = indexDefs.createAndAdd();
            def.setName(index.name);
            const std::vector<std::string> directions(index.columns.size(), index.descending ? "DESC" : "ASC");
            const std::vector<std::string> cases(index.columns.size(), index.caseInsensitive ? "NO_CASE" : "CASE");
            def.setColumns(index.columns, directions, cases);
        }
        LocalCursor(*database.engineSession(), name).createTable(fields, indexDefs, {});
    }

    // Appends the rows (one cell per column, in table order) through a table component, in one
    // transaction.
    void insert(const std::string& table, const std::vector<std::vector<Cell>>& rows) {
        Table component;
        component.setDatabaseName("videos");
        component.setTableName(table);
        component.open();
        database.startTransaction();
        for (const std::vector<Cell>& row : rows) {
            component.append();
            for (size_t i = 0; i < row.size(); ++i) {
                data::Field& field = component.fields().at(static_cast<int>(i));
                if (const auto* number = std::get_if<int64_t>(&row[i]))
                    field.setAsLargeInt(*number);
                else if (const auto* real = std::get_if<double>(&row[i]))
                    field.setAsFloat(*real);
                else if (const auto* text = std::get_if<std::string>(&row[i]))
                    field.setAsString(*text);
                else if (const auto* truth = std::get_if<bool>(&row[i]))
                    field.setAsBoolean(*truth);
            }
            component.post();
        }
        database.commit(false);
        component.close();
    }

    // Runs `sql` and returns the rows of its result as texts (none when it gives no result).
    Rows run(const std::string& sql) {
        processor.setSql(sql);
        processor.execute();
        return rowsOf(processor.resultTable());
    }
    // The column names of the last result.
    std::vector<std::string> columnNames() {
        std::vector<std::string> names;
        if (Table* table = processor.resultTable()) {
            for (int i = 0; i < table->fieldCount(); ++i)
                names.push_back(table->fields().at(i).fieldName());
        }
        return names;
    }
    // The engine error `sql` fails with.
    Exception failure(const std::string& sql) {
        processor.setSql(sql);
        return thrown([&] { processor.execute(); });
    }

    static Rows rowsOf(Table* table) {
        Rows rows;
        if (table == nullptr)
            return rows;
        const int columns = table->cursor()->visibleFields().count();
        for (table->first(); !table->eof(); table->next()) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int i = 0; i < columns; ++i) {
                Variant value;
                table->getFieldValue(i, value);
                row.push_back(cellText(value));
            }
        }
        return rows;
    }

    TempDir dir;
    std::string file = dir.file("videos.rkdb");
    Database database;
    TestQuery query{database};
    SqlProcessor processor{query};
};

}  // namespace rk::test
