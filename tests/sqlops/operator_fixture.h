// A small catalogue file for the tests of the relational operators: trees are built by hand over
// leaves opened on its tables, conditions and computed columns are parsed from text, and results
// are read through the result table as the statements read them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/database.h"
#include "components/session.h"
#include "components/session_list.h"
#include "components/table.h"
#include "engine/expr/expression.h"
#include "engine/expr/lexer.h"
#include "engine/session/local_cursor.h"
#include "sql/operators/relational_operator.h"
#include "sql/operators/table_operator.h"
#include "support/temp_dir.h"
#include "support/thrown.h"
#include "table/table_fixture.h"

namespace rk::test {

using Row = std::vector<std::optional<std::string>>;
inline constexpr std::nullopt_t null = std::nullopt;

// A condition or value of SQL text.
inline std::unique_ptr<Expression> condition(std::string_view text) {
    Lexer lexer{std::string(text), nullptr};
    lexer.nextCommand();
    auto expression = std::make_unique<Expression>();
    expression->parseCondition(lexer);
    return expression;
}

inline std::unique_ptr<Expression> value(std::string_view text) {
    Lexer lexer{std::string(text), nullptr};
    lexer.nextCommand();
    auto expression = std::make_unique<Expression>();
    expression->parseValue(lexer);
    return expression;
}

// Select-list items: a plain column ("q.name", "name", "q.*") or a computed one.
inline SelectListItem column(std::string_view written, std::string pseudonym = {}) {
    SelectListItem item;
    const size_t dot = written.find('.');
    if (dot != std::string_view::npos) {
        item.qualifier = std::string(written.substr(0, dot));
        written = written.substr(dot + 1);
    }
    item.columnName = std::string(written);
    item.qualifiedStar = item.columnName == "*";
    item.pseudonym = std::move(pseudonym);
    return item;
}

inline SelectListItem computed(std::string_view text, std::string pseudonym = {}) {
    SelectListItem item;
    item.isExpression = true;
    item.expression = value(text);
    item.pseudonym = std::move(pseudonym);
    return item;
}

template <typename... Items>
std::vector<SelectListItem> items(Items&&... list) {
    std::vector<SelectListItem> result;
    (result.push_back(std::forward<Items>(list)), ...);
    return result;
}

// Movies (Id, Title, Category, Released, Summary memo; index ByTitle), Genres (Code, Name), and two
// small tables for joins and set operations, L (K, S, V) and R (K, S, W).
class OperatorTest : public ::testing::Test {
protected:
    OperatorTest() {
        database.setName("dbVideos");
        database.setDatabaseName("videos");
        database.setDatabaseFileName(file);
        database.createDatabase();
        database.open();
        LocalSession& session = *database.engineSession();

        FieldDefs movies;
        addField(movies, "Id", ColumnType::Integer);
        addField(movies, "Title", ColumnType::String, 30);
        addField(movies, "Category", ColumnType::String, 10);
        addField(movies, "Released", ColumnType::Integer);
        addField(movies, "Summary", ColumnType::Memo);
        movies.calculateOffsets();
        IndexDefs indexes;
        IndexDef& byTitle = indexes.createAndAdd();
        byTitle.setName("ByTitle");
        byTitle.setColumns({"Title"}, {"ASC"}, {"CASE"});
        LocalCursor(session, "Movies").createTable(movies, indexes, {});

        FieldDefs genres;
        addField(genres, "Code", ColumnType::String, 10);
        addField(genres, "Name", ColumnType::String, 20);
        genres.calculateOffsets();
        LocalCursor(session, "Genres").createTable(genres, {}, {});

        for (const char* name : {"L", "R"}) {
            FieldDefs fields;
            addField(fields, "K", ColumnType::Integer);
            addField(fields, "S", ColumnType::String, 5);
            addField(fields, name[0] == 'L' ? "V" : "W", ColumnType::String, 10);
            fields.calculateOffsets();
            LocalCursor(session, name).createTable(fields, {}, {});
        }
    }

    // Appends rows to a table, columns in table order (nullopt: NULL).
    void fill(const std::string& tableName, const std::vector<Row>& rows) {
        Table table;
        table.setDatabaseName("videos");
        table.setTableName(tableName);
        table.open();
        for (const Row& row : rows) {
            table.append();
            for (size_t i = 0; i < row.size(); ++i) {
                if (row[i])
                    table.fields().at(static_cast<int>(i)).setAsString(*row[i]);
            }
            table.post();
        }
    }

    void fillMovies() {
        fill("Movies", {{"1", "Heat", "Crime", "1995", "A heist"},
                        {"2", "alien", "Horror", "1979", null},
                        {"3", "Brazil", "Comedy", "1985", "Forms"},
                        {"4", "Ran", "Drama", "1985", null},
                        {"5", "heat", "Crime", "2001", null}});
    }

    static std::unique_ptr<TableOperator> leaf(const std::string& tableName, std::string alias = {}) {
        auto table = std::make_unique<Table>();
        table->setDatabaseName("videos");
        table->setTableName(tableName);
        return std::make_unique<TableOperator>(std::move(table), std::move(alias));
    }

    // Open, lock, execute and unlock, as a statement does.
    static void run(RelationalOperator& op) {
        ASSERT_TRUE(op.openTables());
        op.lockTables(RetryBudget(2, 1));
        try {
            op.execute();
        } catch (...) {
            op.unlockTables();
            throw;
        }
        op.unlockTables();
    }

    // The rows of the result table in its order, fields joined by "|", NULL as "-".
    static std::vector<std::string> rows(RelationalOperator& op) {
        Table& table = op.resultTable();
        std::vector<std::string> result;
        for (table.first(); !table.eof(); table.next()) {
            std::string row;
            for (int i = 0; i < table.fieldCount(); ++i) {
                const data::Field& field = table.fields().at(i);
                row += (i > 0 ? "|" : "") + (field.isNull() ? std::string("-") : field.asString());
            }
            result.push_back(row);
        }
        return result;
    }

    static std::vector<std::string> sorted(std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    }

    static std::vector<std::string> fieldNames(RelationalOperator& op) {
        std::vector<std::string> names;
        Table& table = op.resultTable();
        for (int i = 0; i < table.fieldCount(); ++i)
            names.push_back(table.fields().at(i).fieldName());
        return names;
    }

    // The temporary tables that exist now.
    std::vector<std::string> temporaryTables() {
        Session& session = SessionList::instance().defaultSession();
        Database& temp = session.openDatabase(Table::kTemporaryDatabaseName);
        std::vector<std::string> names;
        for (const std::string& name : temp.tableNames()) {
            if (name.rfind("TEMPORARY_TABLE_", 0) == 0)
                names.push_back(name);
        }
        session.closeDatabase(temp);
        return names;
    }

    TempDir dir;
    std::string file = dir.file("videos.rkdb");
    Database database;
};

}  // namespace rk::test
