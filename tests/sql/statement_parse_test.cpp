// Parsing the statements that change rows, define tables and indexes and control transactions:
// the structures each parses into, and every parse error with its code, text and position.
#include <gtest/gtest.h>

#include <string>

#include "engine/types/data_types.h"
#include "sql/ddl_index_statements.h"
#include "sql/ddl_table_statements.h"
#include "sql/sql_data_statements.h"
#include "sql/sql_processor.h"
#include "sql/sql_transaction_statements.h"
#include "support/thrown.h"

namespace rk {
namespace {

// --- A compact text of what a statement parsed into ---

std::string describe(const TableName& name) {
    // Builds the table name in a fixed order: MEMORY, then the database in brackets, the table,
    // the alias and the password. For example `"other.rkdb".t` reads as "[other.rkdb].t". Each
    // empty part is left out.
    std::string text = name.inMemory ? "MEMORY " : "";
    text += name.database.empty() ? "" : "[" + name.database + "].";
    text += name.table;
    text += name.alias.empty() ? "" : " " + name.alias;
    return name.password.empty() ? text : text + " PASSWORD " + name.password;
}

// Null values print as "NULL". Any other value prints as its string form, so `default now` shows
// as "NOW" and `maxvalue 1e6` as "1000000".
std::string describe(const Variant& value) {
    return value.isNull() ? "NULL" : value.asString();
}

// The column is printed as name and type, then each attribute the statement gave. The order is
// fixed and does not follow the source, so `float minvalue 0 maxvalue 1e6 null` reads "FLOAT NULL
// MIN 0 MAX 1000000".
std::string describe(const SqlColumnDefinition& column) {
    const AdvFieldDef& field = column.field;
    // Common SQL type names reach here already mapped to the engine's types. For example, varchar
    // reads STRING, boolean LOGICAL, bigint LARGEINT and text MEMO.
    std::string text = field.name + " " + std::string(columnTypeName(field.columnType));
    // The size is printed only when the statement wrote it, so `d double precision` prints as
    // plain FLOAT with no size.
    if (column.sizeGiven) {
        text += "(" + std::to_string(field.size) + ")";
    }
    // Autoinc columns always show increment, initial value and range, even when none was written.
    // The expected texts show the stored initial value as the given one less the increment:
    // `initialvalue 10` with `increment 2` reads "from 8", and `startvalue -5` with increment 1
    // reads "from -6".
    if (isAutoIncColumnType(field.columnType)) {
        text += " inc " + std::to_string(field.autoincIncrement) + " from " +
                std::to_string(field.autoincInitialValue) + " in " + std::to_string(field.autoincMinValue) + ".." +
                std::to_string(field.autoincMaxValue) + (field.autoincCycled ? " cycled" : "");
    }
    // An explicit `null` prints " NULL", while leaving it out prints nothing. A tri-state flag is
    // therefore needed, not just `required`.
    if (column.nullabilityGiven) {
        text += field.required ? " NOT NULL" : " NULL";
    }
    if (column.defaultGiven) {
        text += " DEFAULT " + describe(field.defaultValue);
    }
    if (column.minValueGiven) {
        text += " MIN " + describe(field.minValue);
    }
    if (column.maxValueGiven) {
        text += " MAX " + describe(field.maxValue);
    }
    // The blob part appears as soon as any one of the three settings differs from its default. The
    // other two settings are then printed as well, even if they are defaults, as in "note MEMO
    // blob 3/0/102400".
    if (field.blobCompressionAlgorithm != 0 || field.blobCompressionMode != 0 ||
        field.blobBlockSize != FieldDef::kDefaultBlobBlockSize) {
        text += " blob " + std::to_string(field.blobCompressionAlgorithm) + "/" +
                std::to_string(field.blobCompressionMode) + "/" + std::to_string(field.blobBlockSize);
    }
    return text;
}

// A primary flag wins over unique, so a primary key never prints as UNIQUE. `effectiveName()`
// supplies the names of unnamed constraints, which the cases expect as "C_PK$id" and
// "C_Unique$code".
std::string describe(const SqlIndexDefinition& index) {
    std::string text = index.primary ? "PK " : index.unique ? "UNIQUE " : "INDEX ";
    text += index.effectiveName() + " (";
    // Columns are comma-separated, and only non-default modifiers are printed. An ascending,
    // case-sensitive column therefore prints its bare name, as with `a asc` printing "a".
    for (size_t i = 0; i < index.columns.size(); ++i) {
        const SqlIndexColumn& column = index.columns[i];
        text += (i ? ", " : "") + column.name + (column.descending ? " DESC" : "") +
                (column.caseInsensitive ? " NOCASE" : "");
    }
    return text + ")";
}

// Each branch tries one concrete statement class and formats the first that matches. A command of
// any other class gives "?", which matches no expected text, so the case fails.
std::string describe(const SqlCommand& command) {
    if (const auto* create = dynamic_cast<const DdlCreateTable*>(&command)) {
        // Column definitions come first and then indexes. Constraints written on a column, such as
        // `id integer primary key`, are expected after the table-level indexes.
        std::string text = "CREATE " + describe(create->target()) + (create->ifClause() ? " IF NOT EXISTS" : "");
        for (const SqlColumnDefinition& column : create->columns()) {
            text += "; " + describe(column);
        }
        for (const SqlIndexDefinition& index : create->indexes()) {
            text += "; " + describe(index);
        }
        return text;
    }
    if (const auto* alter = dynamic_cast<const DdlAlterTable*>(&command)) {
        // The label is picked by the action's integer value, so these strings must stay in the
        // same order as the action values.
        static const char* const kActions[] = {"ADD", "DROP", "MODIFY", "RENAME COLUMN", "RENAME TO"};
        std::string text = "ALTER " + describe(alter->target()) + " " + kActions[static_cast<int>(alter->action())];
        for (const SqlColumnDefinition& column : alter->columns()) {
            text += "; " + describe(column);
        }
        // The names of a DROP are appended in the order written. `drop (a, year)` gives "DROP a
        // year".
        for (const std::string& name : alter->dropNames()) {
            text += " " + name;
        }
        // Only renames fill the old and new names. `rename to u` has no old name and reads "RENAME
        // TO -> u", while `rename a to b` reads "RENAME COLUMN a -> b".
        if (!alter->oldName().empty()) {
            text += " " + alter->oldName();
        }
        return alter->newName().empty() ? text : text + " -> " + alter->newName();
    }
    if (const auto* drop = dynamic_cast<const DdlDropTable*>(&command)) {
        return "DROP " + describe(drop->target()) + (drop->ifClause() ? " IF EXISTS" : "");
    }
    if (const auto* truncate = dynamic_cast<const DdlTruncateTable*>(&command)) {
        return "TRUNCATE " + describe(truncate->target());
    }
    if (const auto* rename = dynamic_cast<const DdlRenameTable*>(&command)) {
        return "RENAME " + describe(rename->target()) + " -> " + rename->newName();
    }
    if (const auto* index = dynamic_cast<const DdlCreateIndex*>(&command)) {
        return "CREATE " + describe(index->index()) + " ON " + describe(index->target());
    }
    // In `drop index details.byTitle`, the prefix before the dot becomes the target table. The
    // text then reads "DROP INDEX byTitle ON details".
    if (const auto* index = dynamic_cast<const DdlDropIndex*>(&command)) {
        return "DROP INDEX " + index->indexName() + " ON " + describe(index->target());
    }
    // Only the number of values in each row is printed, so value expressions are checked for count
    // and not content. A SELECT source adds " query" after any column names.
    if (const auto* insert = dynamic_cast<const SqlInsert*>(&command)) {
        std::string text = "INSERT " + describe(insert->target());
        for (const std::string& column : insert->columns()) {
            text += " " + column;
        }
        for (const SqlInsert::Row& row : insert->rows()) {
            text += " (" + std::to_string(row.size()) + ")";
        }
        return insert->source() ? text + " query" : text;
    }
    if (const auto* update = dynamic_cast<const SqlUpdate*>(&command)) {
        std::string text = "UPDATE " + describe(update->target());
        // An assignment carries a value only in the `col = expr` form, which is marked with "=".
        // With `set (a, b) = (select ...)` the columns come without values and `rowValues()` marks
        // the row form instead.
        for (const SqlAssignment& assignment : update->assignments()) {
            text += " " + (assignment.qualifier.empty() ? "" : assignment.qualifier + ".") + assignment.column +
                    (assignment.value ? "=" : "");
        }
        if (update->rowValues()) {
            text += " = (row)";
        }
        // " where" tells whether the update's generated row query carries a condition. UPDATE and
        // DELETE both find their rows through that query.
        return text + (update->rowQuery().where() ? " where" : "");
    }
    if (const auto* erase = dynamic_cast<const SqlDelete*>(&command)) {
        return "DELETE " + describe(erase->target()) + (erase->rowQuery().where() ? " where" : "");
    }
    if (const auto* commit = dynamic_cast<const SqlCommit*>(&command)) {
        return commit->flush() ? "COMMIT FLUSH" : "COMMIT";
    }
    if (dynamic_cast<const SqlStartTransaction*>(&command)) {
        return "START";
    }
    if (dynamic_cast<const SqlRollback*>(&command)) {
        return "ROLLBACK";
    }
    return "?";
}

// Parses the whole text and describes the command the processor is left on, which is the statement
// when the text holds one. Parse exceptions are not caught here and reach the caller.
std::string parsed(const std::string& sql) {
    SqlProcessor processor;
    processor.setSql(sql);
    processor.parseScript();
    return describe(*processor.currentCommand());
}

// Each case pairs a statement with the compact text of the structure it must parse into. Both are
// compared as whole strings, so any change to the formatting above changes every expected line.
TEST(StatementParseTest, ParsesEachStatementIntoItsStructure) {
    const struct {
        const char* sql;
        const char* expected;
    } cases[] = {
        // CREATE TABLE: types with and without sizes, common SQL names, attributes, indexes.
        {"create table t (id autoinc(integer, increment 2, initialvalue 10), name varchar(40) not null default 'x')",
         "CREATE t; id AUTOINCINTEGER inc 2 from 8 in 0..9223372036854775807; "
         "name STRING(40) NOT NULL DEFAULT x"},
        {"create table if not exists MEMORY t (a autoinc(largeint startvalue -5 minvalue -10 maxvalue 100 cycled), "
         "b autoincword)",
         "CREATE MEMORY t IF NOT EXISTS; a AUTOINCLARGEINT inc 1 from -6 in -10..100 cycled; "
         "b AUTOINCWORD inc 1 from 0 in 0..9223372036854775807"},
        {"create table details (Title VARCHAR(50) NOT NULL, Year VARCHAR(20), Summary MEMO, Marked BOOLEAN, "
         "[Date] date default now, price float minvalue 0 maxvalue 1e6 null)",
         "CREATE details; Title STRING(50) NOT NULL; Year STRING(20); Summary MEMO; Marked LOGICAL; "
         "Date DATE DEFAULT NOW; price FLOAT NULL MIN 0 MAX 1000000"},
        {"create table t (a int, b bigint, c real, d double precision, e decimal(10, 2), f numeric, g text, "
         "h character varying (12), i character (3), j char(1), k guid)",
         "CREATE t; a INTEGER; b LARGEINT; c SINGLE; d FLOAT; e FLOAT; f FLOAT; g MEMO; h STRING(12); "
         "i CHAR(3); j CHAR(1); k GUID"},
        {"create table t (pic blob blobblocksize 4096 blobcompressionmode 6 blobcompressionalgorithm zlib, "
         "note memo blobcompressionalgorithm 'PPM')",
         "CREATE t; pic BLOB blob 1/6/4096; note MEMO blob 3/0/102400"},
        {"create table t (id integer primary key, code varchar(5) unique, a varchar(9), "
         "primary key pk (a desc), unique index byCode (code nocase, a asc), index i2 (a))",
         "CREATE t; id INTEGER; code STRING(5); a STRING(9); PK pk (a DESC); UNIQUE byCode (code NOCASE, a); "
         "INDEX i2 (a); PK C_PK$id (id); UNIQUE C_Unique$code (code)"},
        {"create table \"other.rkdb\".t (a int, primary key (a))", "CREATE [other.rkdb].t; a INTEGER; PK C_PK$a (a)"},
        // ALTER TABLE, each action, with and without parentheses.
        {"alter table t add (a varchar(3), b int default 1)", "ALTER t ADD; a STRING(3); b INTEGER DEFAULT 1"},
        {"alter table t add column c memo", "ALTER t ADD; c MEMO"},
        {"alter table t modify (a varchar(30) not null)", "ALTER t MODIFY; a STRING(30) NOT NULL"},
        {"alter table t drop (a, year)", "ALTER t DROP a year"},
        {"alter table t drop column a", "ALTER t DROP a"},
        {"alter table t rename column a to b", "ALTER t RENAME COLUMN a -> b"},
        {"alter table t rename a to b", "ALTER t RENAME COLUMN a -> b"},
        {"alter table t rename to u", "ALTER t RENAME TO -> u"},
        // DROP, TRUNCATE, RENAME.
        {"drop table if exists nosuch", "DROP nosuch IF EXISTS"},
        {"drop table memory t", "DROP MEMORY t"},
        {"truncate table t", "TRUNCATE t"},
        {"truncate t", "TRUNCATE t"},
        {"rename table t to u", "RENAME t -> u"},
        {"rename t to u", "RENAME t -> u"},
        // Indexes.
        {"create unique index byTitle on details password 'pw' (title desc nocase, year)",
         "CREATE UNIQUE byTitle (title DESC NOCASE, year) ON details PASSWORD pw"},
        {"create index i on t (a)", "CREATE INDEX i (a) ON t"},
        {"drop index details.byTitle", "DROP INDEX byTitle ON details"},
        {"drop index byTitle on memory details password 'x'", "DROP INDEX byTitle ON MEMORY details PASSWORD x"},
        // INSERT.
        {"insert into details (Title) values ('A'), ('B')", "INSERT details Title (1) (1)"},
        {"insert into details values ('A', 1 + 2, null)", "INSERT details (3)"},
        {"insert into memory t (a, year) select a, b from u", "INSERT MEMORY t a year query"},
        {"insert into t (select a from u union select b from v)", "INSERT t query"},
        {"insert into t (a) (select a from u)", "INSERT t a query"},
        // UPDATE and DELETE.
        {"update details set Marked = True where Category = 'Drama'", "UPDATE details Marked= where"},
        {"update details d set d.title = upper(title), year = '1999'", "UPDATE details d d.title= year="},
        {"update t set (a, b) = (select x, y from u where u.k = t.k)", "UPDATE t a b = (row)"},
        {"delete from details", "DELETE details"},
        {"delete from details d where d.marked = true", "DELETE details d where"},
        // Transactions.
        {"start transaction", "START"},
        {"commit", "COMMIT"},
        {"commit work flush", "COMMIT FLUSH"},
        {"rollback", "ROLLBACK"},
    };
    // A case that throws is reported with its SQL and the engine's message, then the loop moves
    // on. One bad statement therefore does not hide the results of the cases after it.
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(parsed(c.sql), c.expected) << c.sql;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.sql << ": " << e.text();
        }
    }
}

// The generated row query of UPDATE keeps the target's file, alias and password and the WHERE
// condition with its parameter values.
TEST(StatementParseTest, UpdateFindsItsRowsWithAQueryOfItsOwn) {
    SqlProcessor processor;
    // The parameter is registered before `parseScript()`, so `:cat` can be found when the WHERE
    // condition is parsed.
    SQLParam& category = processor.params().addParam();
    category.name = "cat";
    category.value.setAsString("Drama");
    // The quoted name before the dot is the database file. Alias and password follow the table
    // name, ahead of SET.
    processor.setSql("update \"x.rkdb\".details d password 'pw' set title = 'a' where d.category = :cat");
    processor.parseScript();
    // A reference `dynamic_cast` throws `std::bad_cast` when the command is not an UPDATE, which
    // fails the test instead of reading an invalid object.
    const auto& update = dynamic_cast<const SqlUpdate&>(*processor.currentCommand());
    const std::vector<TableReference>& from = update.rowQuery().from();
    ASSERT_EQ(from.size(), 1u);
    EXPECT_EQ(from[0].databaseFile, "x.rkdb");
    EXPECT_EQ(from[0].tableName, "details");
    EXPECT_EQ(from[0].alias, "d");
    EXPECT_EQ(from[0].password, "pw");
    // The row query reads all columns of its single table instead of only the assigned ones.
    EXPECT_TRUE(update.rowQuery().selectAll());
    ASSERT_NE(update.rowQuery().where(), nullptr);
}

// Positions count from 1. For unexpected end of text they point at the start of the last token
// read: "insert into t" reports column 13, where "t" begins. Some checks report the token that
// owns the bad value, so `varchar(0)` points at column 19, where "varchar" starts, not at the "0".
TEST(StatementParseTest, BadTextsRaiseTheirErrorAtTheirToken) {
    const struct {
        const char* sql;
        int code;
        const char* text;
    } cases[] = {
        // INSERT.
        {"insert", 30205, "Unexpected end of SQL command found at line 1, column 1"},
        {"insert t values (1)", 30206, "Token 'INTO' expected, but 't' found at line 1, column 8"},
        {"insert into (a)", 30207, "Table name expected, but '(' found at line 1, column 13"},
        {"insert into memory 1", 30208, "Table name expected, but '1' found at line 1, column 20"},
        {"insert into t", 30209, "Unexpected end of SQL command found at line 1, column 13"},
        {"insert into t password 1", 30210,
         "Quoted password expected (for PASSWORD \"passwordData\"), but '1' found at line 1, column 24"},
        {"insert into t password 'p'", 30211, "Unexpected end of SQL command found at line 1, column 24"},
        {"insert into t (1) values (1)", 2156, "Field name expected, but '1' found at line 1, column 16"},
        {"insert into t (a b) values (1)", 30212, "')' or ',' symbol expected, but 'b' found at line 1, column 18"},
        {"insert into t (a)", 30213, "Unexpected end of SQL command found at line 1, column 17"},
        {"insert into t values 1", 30214, "'(' symbol expected, but '1' found at line 1, column 22"},
        {"insert into t where", 30214, "'(' symbol expected, but 'where' found at line 1, column 15"},
        {"insert into t values (1, )", 30357, "Error parsing parameter ')' at line 1, column 26"},
        {"insert into t values (1", 30059, "Missing symbol ')' at line 1, column 22"},
        {"insert into t values (1 2)", 30212, "')' or ',' symbol expected, but '2' found at line 1, column 25"},
        {"insert into t (a, b) values (1)", 20259,
         "Number of field names doesn't equal to the number of field values: 2 <> 1. Found at line 1, column 29"},
        {"insert into t (a) values (1), (2, 3)", 20259,
         "Number of field names doesn't equal to the number of field values: 1 <> 2. Found at line 1, column 31"},
        {"insert into t (select a from u x y)", 20256, "Missing symbol ')' at line 1, column 34"},
        // UPDATE.
        {"update , set a = 1", 30217, "Table name expected, but ',' found at line 1, column 8"},
        {"update t", 30223, "Unexpected end of SQL command found at line 1, column 8"},
        {"update t a = 1", 30220, "Token 'SET' expected, but '=' found at line 1, column 12"},
        {"update t set", 30223, "Unexpected end of SQL command found at line 1, column 10"},
        {"update t set a 1", 30221, "Token '=' expected, but '1' found at line 1, column 16"},
        {"update t set a = where b = 1", 30222, "Expression expected, but 'where' found at line 1, column 18"},
        {"update t set (a, b c) = (select 1, 2 from u)", 30494,
         "Token ')' expected, but 'c' found at line 1, column 20"},
        {"update t set (a) (select 1 from u)", 30495, "Token '=' expected, but '(' found at line 1, column 18"},
        {"update t set a = 1 b = 2", 20260, "End of SQL command expected, but 'b' found at line 1, column 20"},
        {"update t set a = 1 where b = 1 c", 20260, "End of SQL command expected, but 'c' found at line 1, column 32"},
        // DELETE.
        {"delete details", 30184, "Token 'FROM' expected, but 'details' found at line 1, column 8"},
        {"delete from details where", 30161, "Unexpected end of SQL command found at line 1, column 21"},
        // CREATE TABLE.
        {"create table if exists t (a int)", 30254, "Token 'NOT' expected, but 'exists' found at line 1, column 17"},
        {"create table if not t (a int)", 30255, "Token 'EXISTS' expected, but 't' found at line 1, column 21"},
        {"create table t a int", 30226, "Token '(' expected, but 'a' found at line 1, column 16"},
        {"create table t (1 int)", 30227, "Field name expected, but '1' found at line 1, column 17"},
        {"create table t (a 1)", 30228, "Field type expected, but '1' found at line 1, column 19"},
        {"create table t (a foo)", 30232, "Unknown field type 'foo' at line 1, column 19"},
        {"create table t (a varchar)", 30233, "'(' symbol expected, but ')' found at line 1, column 26"},
        {"create table t (a varchar(x))", 30235, "Decimal constant expected, but 'x' found at line 1, column 27"},
        {"create table t (a varchar(0))", 30235, "Decimal constant expected, but '0' found at line 1, column 19"},
        {"create table t (a varchar(5 b))", 30236, "Token ')' expected, but 'b' found at line 1, column 29"},
        {"create table t (a int b)", 30229, "')' or ',' symbol expected, but 'b' found at line 1, column 23"},
        {"create table t (a int not 1)", 2011, "'NULL' expected (for NOT NULL), but '1' found at line 1, column 27"},
        {"create table t (a int not b)", 2011, "'NULL' expected (for NOT NULL), but 'b' found at line 1, column 27"},
        {"create table t (a int default)", 30297, "Error parsing parameter ')' at line 1, column 30"},
        {"create table t (a int default 1 default 2)", 30299, "default value for column 'a' declared twice"},
        {"create table t (a blob blobcompressionalgorithm lzw)", 30301,
         "Unexpected token 'lzw' found at line 1, column 49"},
        {"create table t (a autoinc(increment x))", 30292, "Integer expected, but 'x' found at line 1, column 37"},
        {"create table t (a autoinc(foo))", 30294, "Unexpected token 'foo' found at line 1, column 27"},
        {"create table t (a autoincinteger(smallint))", 30294,
         "Unexpected token 'smallint' found at line 1, column 34"},
        {"create table t (a autoinc(float))", 30295, "Unsupported Autoinc DataType (float) found at line 1, column 27"},
        {"create table t (a autoinc(1))", 30293, "Unexpected token '1' found at line 1, column 27"},
        {"create table t (a int, unique (a))", 30267, "'INDEX' keyword expected, but '(' found at line 1, column 31"},
        {"create table t (a int, index (a))", 30256, "index name expected, but '(' found at line 1, column 30"},
        {"create table t (a int, index i a)", 30257, "'(' symbol expected, but 'a' found at line 1, column 32"},
        // ALTER TABLE.
        {"alter table t foo (a int)", 30253,
         "ADD, DROP or MODIFY keyword expected, but 'foo' found at line 1, column 15"},
        {"alter table t select (a int)", 30252,
         "ADD, DROP or MODIFY keyword expected, but 'select' found at line 1, column 15"},
        {"alter table t rename a b", 30352, "Token 'TO' expected, but 'b' found at line 1, column 24"},
        {"alter table t add (a int b)", 30229, "')' or ',' symbol expected, but 'b' found at line 1, column 26"},
        // DROP, TRUNCATE, RENAME.
        {"drop table if t", 30485, "Token 'EXISTS' expected, but 't' found at line 1, column 15"},
        {"rename table t u", 30355, "Token 'TO' expected, but 'u' found at line 1, column 16"},
        // Indexes.
        {"create unique i on t (a)", 30268, "'INDEX' keyword expected, but 'i' found at line 1, column 15"},
        {"create index (a)", 30269, "index name expected, but '(' found at line 1, column 14"},
        {"create index i", 30270, "'ON' keyword expected, but '' found at line 1, column 14"},
        {"create index i t (a)", 30271, "'ON' keyword expected, but 't' found at line 1, column 16"},
        {"create index i on t a", 30273, "'(' symbol expected, but 'a' found at line 1, column 21"},
        {"drop index", 30278, "Unexpected end of SQL command found at line 1, column 6"},
        {"drop index i", 30278, "Unexpected end of SQL command found at line 1, column 12"},
        {"drop index (", 30059, "Missing symbol ')' at line 1, column 12"},
        {"drop index 1", 30498, "Table name expected, but '1' found at line 1, column 12"},
        {"drop index i t", 30279, "'ON' keyword expected, but 't' found at line 1, column 14"},
        {"drop index t.i password x", 30282,
         "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 25"},
        // Transactions.
        {"start", 30459, "Unexpected end of SQL command found at line 1, column 1"},
        {"start work", 30460, "Token 'TRANSACTION' expected, but 'work' found at line 1, column 7"},
    };
    // Each case gets a fresh processor, so no parse state carries over from the statement before.
    for (const auto& c : cases) {
        SqlProcessor processor;
        processor.setSql(c.sql);
        // Runs the parse and keeps the exception it throws, so code and text can be checked
        // separately.
        const Exception error = test::thrown([&] { processor.parseScript(); });
        // The message is attached so that a wrong code shows which text the engine produced.
        EXPECT_EQ(error.code(), c.code) << c.sql << ": " << error.text();
        EXPECT_EQ(error.text(), c.text) << c.sql;
    }
}

}  // namespace
}  // namespace rk
