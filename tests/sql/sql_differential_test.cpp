// The same queries over the same generated data in Reelkeep's engine and in SQLite, the reference:
// joins of every kind, grouping with aggregates, DISTINCT, set operations with and without ALL,
// derived tables, subqueries, ORDER BY with TOP, NULLs. Rows are compared as sets unless ORDER BY
// fixes their order; numbers with a tolerance. A query is spelled twice only where the two
// dialects differ.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "sql/sql_fixture.h"

namespace rk::test {
namespace {

// One value of a result, as both engines give it.
struct Value {
    // True until Value::of finds text, so a default Value compares as NULL.
    bool null = true;
    // Set only when the whole text parses as a number, so a title such as "moon dust" stays text
    // and "7" or "12.5" become comparable numbers.
    bool numeric = false;
    double number = 0;
    std::string text;

    // Both engines' results pass through here as text, so numbers are compared by value whatever
    // their spelling. For example, "22" from one side and "22.0" from the other both parse to 22.
    static Value of(const std::string& text, bool isNull) {
        Value value;
        value.null = isNull;
        if (isNull)
            return value;
        value.text = text;
        char* end = nullptr;
        value.number = std::strtod(text.c_str(), &end);
        // The empty check matters because strtod on "" leaves end at the start, which equals the
        // end of an empty string; without it an empty text would count as the number 0.
        value.numeric = !text.empty() && end == text.c_str() + text.size();
        return value;
    }
    // NULL equals only NULL. Two numbers are equal within a relative tolerance scaled by the left
    // operand and at least 1e-9, so averages printed by the two engines with different last digits
    // still match. For example, 3.3333333333 and 3.33333333333333 differ by about 3e-11, which is
    // under 1e-9 * 3.33. A number against text compares texts.
    bool operator==(const Value& other) const {
        if (null || other.null)
            return null == other.null;
        if (numeric && other.numeric)
            return std::fabs(number - other.number) <= 1e-9 * std::max(1.0, std::fabs(number));
        return text == other.text;
    }
    // Orders NULLs before everything so both sides sort into the same sequence before comparison.
    bool operator<(const Value& other) const {
        if (null != other.null)
            return null;
        if (numeric && other.numeric)
            return number < other.number && !(*this == other);
        return text < other.text;
    }
};
using ValueRow = std::vector<Value>;

// Renders rows for the failure message, each value followed by " | " and one row per line, NULLs
// spelled "NULL".
std::string show(const std::vector<ValueRow>& rows) {
    std::string text;
    for (const ValueRow& row : rows) {
        for (const Value& value : row)
            text += (value.null ? std::string("NULL") : value.text) + " | ";
        text += "\n";
    }
    return text;
}

// SQLite over an in-memory database.
class Reference {
public:
    Reference() {
        EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        exec("PRAGMA case_sensitive_like=ON");
    }
    ~Reference() { sqlite3_close(m_db); }
    // The object owns the connection closed in the destructor; a copy would close it a second
    // time.
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // A failing statement is recorded as a non-fatal test failure with SQLite's message;
    // sqlite3_free accepts the null message left on success.
    void exec(const std::string& sql) {
        char* message = nullptr;
        const int status = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(status, SQLITE_OK) << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    }
    // The same Cell rows the fixture gives our engine are bound as parameters here, all inside one
    // transaction, so both engines store identical values without quoting texts into SQL.
    void insert(const std::string& table, const std::vector<std::vector<Cell>>& rows) {
        exec("BEGIN");
        for (const std::vector<Cell>& row : rows) {
            std::string sql = "INSERT INTO " + table + " VALUES (";
            for (size_t i = 0; i < row.size(); ++i)
                sql += i == 0 ? "?" : ", ?";
            sql += ")";
            sqlite3_stmt* statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
            for (size_t i = 0; i < row.size(); ++i) {
                // SQLite numbers its parameters from 1.
                const int at = static_cast<int>(i) + 1;
                if (const auto* number = std::get_if<int64_t>(&row[i]))
                    sqlite3_bind_int64(statement, at, *number);
                else if (const auto* real = std::get_if<double>(&row[i]))
                    sqlite3_bind_double(statement, at, *real);
                else if (const auto* text = std::get_if<std::string>(&row[i]))
                    sqlite3_bind_text(statement, at, text->c_str(), -1, SQLITE_TRANSIENT);
                else
                    sqlite3_bind_null(statement, at);
            }
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
            sqlite3_finalize(statement);
        }
        exec("COMMIT");
    }
    // A statement SQLite cannot prepare is recorded as a failure and yields no rows, which the
    // caller's non-empty check then also flags.
    std::vector<ValueRow> query(const std::string& sql) {
        std::vector<ValueRow> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ValueRow& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const bool isNull = sqlite3_column_type(statement, i) == SQLITE_NULL;
                // SQLite converts numbers to text here, and Value::of parses them back, so both
                // engines are compared through the same parse; for a NULL column the pointer is
                // null and isNull carries the fact.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.push_back(Value::of(text ? text : "", isNull));
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

// Films (id, genre, title, rating, price), Roles (id, film, person, fee) and People (id, name,
// born), generated from a fixed seed: small vocabularies so that groups, duplicates and join
// partners occur, NULLs in every nullable column, films without roles and roles without films.
class SqlDifferentialTest : public SqlTest {
protected:
    // A fixed seed gives the same data on every run. Each pick consumes generator state, so adding
    // or reordering a pick changes every later value. That can leave a query with no rows, which
    // the test then reports.
    SqlDifferentialTest() {
        std::mt19937 random(20261216);
        // Returns a value from 0 to n - 1.
        const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const char* genres[] = {"drama", "comedy", "horror", "western", "noir"};
        const char* words[] = {"night", "river", "stone", "glass", "moon", "city", "dust", "fire"};
        const char* names[] = {"ann", "bob", "cleo", "dan", "eve", "finn", "gus", "hal", "ida", "joe"};

        std::vector<std::vector<Cell>> films;
        for (int id = 1; id <= 60; ++id) {
            // About one film in eight gets a NULL genre.
            Cell genre = pick(8) == 0 ? kNull : Cell(std::string(genres[pick(5)]));
            Cell title = std::string(words[pick(8)]) + " " + words[pick(8)];
            Cell rating = pick(7) == 0 ? kNull : Cell(static_cast<int64_t>(pick(10) + 1));
            // Prices run from 0.00 to 39.99 in hundredths, and about one in six is NULL.
            Cell price = pick(6) == 0 ? kNull : Cell(static_cast<double>(pick(4000)) / 100.0);
            films.push_back({static_cast<int64_t>(id), genre, title, rating, price});
        }
        std::vector<std::vector<Cell>> roles;
        for (int id = 1; id <= 90; ++id) {
            // Films 61 to 64 do not exist: roles without a film.
            Cell film = pick(10) == 0 ? kNull : Cell(static_cast<int64_t>(pick(64) + 1));
            // Persons 11 and 12 have no row in People, so joins to People also lose partners.
            Cell person = static_cast<int64_t>(pick(12) + 1);
            // Fees are multiples of 1000 from 0 to 49000, NULL for about one role in five.
            Cell fee = pick(5) == 0 ? kNull : Cell(static_cast<int64_t>(pick(50) * 1000));
            roles.push_back({static_cast<int64_t>(id), film, person, fee});
        }
        std::vector<std::vector<Cell>> people;
        for (int id = 1; id <= 10; ++id) {
            // Birth years fall from 1930 to 1989.
            Cell born = pick(4) == 0 ? kNull : Cell(static_cast<int64_t>(1930 + pick(60)));
            // Person id n takes the n-th name, so all ten names are distinct.
            people.push_back({static_cast<int64_t>(id), std::string(names[id - 1]), born});
        }

        // The indexes on Films.genre and People.id give our engine indexed paths to take, while
        // SQLite's tables have none; the results must agree either way.
        createTable("Films",
                    {{"id", ColumnType::Integer},
                     {"genre", ColumnType::String, 10},
                     {"title", ColumnType::String, 20},
                     {"rating", ColumnType::Integer},
                     {"price", ColumnType::Double}},
                    {{"ByGenre", {"genre"}}});
        createTable("Roles", {{"id", ColumnType::Integer},
                              {"film", ColumnType::Integer},
                              {"person", ColumnType::Integer},
                              {"fee", ColumnType::LargeInt}});
        createTable("People",
                    {{"id", ColumnType::Integer}, {"name", ColumnType::String, 10}, {"born", ColumnType::Integer}},
                    {{"ById", {"id"}}});
        insert("Films", films);
        insert("Roles", roles);
        insert("People", people);

        // SQLite's column types only loosely bind values, so the stored values are whatever
        // insert() binds from the same Cells.
        reference.exec("CREATE TABLE Films (id INTEGER, genre TEXT, title TEXT, rating INTEGER, price REAL)");
        reference.exec("CREATE TABLE Roles (id INTEGER, film INTEGER, person INTEGER, fee INTEGER)");
        reference.exec("CREATE TABLE People (id INTEGER, name TEXT, born INTEGER)");
        reference.insert("Films", films);
        reference.insert("Roles", roles);
        reference.insert("People", people);
    }

    // Converts our result texts into Values; the text "NULL" marks a NULL, which the generated
    // vocabulary never contains as a real value.
    std::vector<ValueRow> ours(const std::string& sql) {
        std::vector<ValueRow> rows;
        for (const auto& row : run(sql)) {
            ValueRow& values = rows.emplace_back();
            for (const std::string& text : row)
                values.push_back(Value::of(text, text == "NULL"));
        }
        return rows;
    }

    Reference reference;
};

// One comparison: the query for our engine, an optional SQLite spelling, and whether row order
// counts.
struct DifferentialCase {
    const char* sql;
    // SQLite's spelling where it differs, else null.
    const char* reference;
    // ORDER BY fixes the order of the rows (compared as they come).
    bool ordered;
};

TEST_F(SqlDifferentialTest, QueriesGiveTheRowsOfTheReferenceEngine) {
    // Where SQLite needs its own spelling, TOP n, m becomes LIMIT n OFFSET m - 1, so TOP 4, 3
    // becomes LIMIT 4 OFFSET 2. USING and NATURAL become ON on the one shared column id, and ALL
    // and ANY become NOT EXISTS and EXISTS. INTERSECT ALL and EXCEPT ALL number each value's
    // duplicates with row_number, so plain set operations keep the right counts. For example,
    // rating 5 twice in films and person 5 three times in roles pair (5,1),(5,2) with
    // (5,1),(5,2),(5,3), and two 5s survive INTERSECT.
    const DifferentialCase cases[] = {
        // One table: conditions with NULLs, LIKE, BETWEEN, IN, arithmetic, DISTINCT.
        {"select id, title from films where rating > 5 and price < 20", nullptr, false},
        {"select id from films where genre is null or rating is null", nullptr, false},
        {"select id, title from films where title like 'moon%' or title like '%dust'", nullptr, false},
        {"select id from films where rating between 3 and 6 and genre in ('drama', 'noir')", nullptr, false},
        {"select id, rating * 2 + 1 as r, price - rating from films where not (rating <> 4)", nullptr, false},
        {"select distinct genre from films", nullptr, false},
        {"select distinct genre, rating from films where rating < 4", nullptr, false},
        // ORDER BY and TOP.
        {"select id, genre, rating from films order by rating desc, id", nullptr, true},
        {"select title, id from films order by 1, 2 desc", nullptr, true},
        {"select top 5 id, price from films where price is not null order by price desc, id",
         "select id, price from films where price is not null order by price desc, id limit 5", true},
        {"select top 4, 3 id from films order by id", "select id from films order by id limit 4 offset 2", true},
        {"select top 3 * from films order by title, id", "select * from films order by title, id limit 3", true},
        // Joins of every kind.
        {"select f.id, c.id from films f, roles c where f.id = c.film", nullptr, false},
        {"select f.title, c.person from films f inner join roles c on f.id = c.film and c.fee > 20000", nullptr, false},
        {"select f.id, c.id from films f left join roles c on f.id = c.film", nullptr, false},
        {"select f.id, c.id from films f left outer join roles c on c.film = f.id and c.fee > 10000", nullptr, false},
        {"select f.id, c.id from films f right join roles c on f.id = c.film", nullptr, false},
        {"select f.id, c.id from films f full outer join roles c on f.id = c.film", nullptr, false},
        {"select f.id, p.id from films f cross join people p where f.id < 4", nullptr, false},
        {"select p.name, f.title from roles c join films f on f.id = c.film join people p on p.id = c.person "
         "where f.rating >= 8",
         nullptr, false},
        {"select p.name, f.title, c.fee from people p left join roles c on p.id = c.person left join films f on "
         "c.film = f.id",
         nullptr, false},
        {"select c.id, p.name from roles c join people p using (id)",
         "select c.id, p.name from roles c join people p on c.id = p.id", false},
        {"select c.id, p.name from roles c natural join people p",
         "select c.id, p.name from roles c join people p on c.id = p.id", false},
        // Grouping.
        {"select genre, count(*), count(rating), sum(rating), min(price), max(title), avg(rating) from films "
         "group by genre",
         nullptr, false},
        {"select count(*), sum(fee), min(fee), max(fee), avg(fee) from roles", nullptr, false},
        {"select count(*), sum(fee), min(fee) from roles where fee > 1000000", nullptr, false},
        {"select genre, rating, count(*) from films where rating is not null group by genre, rating having "
         "count(*) > 1",
         nullptr, false},
        {"select person, sum(fee) as total from roles group by person having sum(fee) > 50000 order by total desc, "
         "person",
         nullptr, true},
        {"select p.name, count(*) from roles c join people p on p.id = c.person group by p.name", nullptr, false},
        {"select genre from films group by genre", nullptr, false},
        {"select count(distinct genre) from films", nullptr, false},
        // Set operations.
        {"select rating from films union select person from roles", nullptr, false},
        {"select rating from films union all select person from roles", nullptr, false},
        {"select rating from films intersect select person from roles", nullptr, false},
        {"select rating from films except select person from roles", nullptr, false},
        {"select rating from films intersect all select person from roles",
         "select rating from (select rating, row_number() over (partition by rating) from films intersect select "
         "person, row_number() over (partition by person) from roles)",
         false},
        {"select rating from films except all select person from roles",
         "select rating from (select rating, row_number() over (partition by rating) from films except select "
         "person, row_number() over (partition by person) from roles)",
         false},
        {"select genre, rating from films where id < 30 union select genre, rating from films where id > 20 order "
         "by 2, 1",
         nullptr, true},
        // Derived tables.
        {"select x.genre, x.n from (select genre, count(*) as n from films group by genre) x where x.n > 5", nullptr,
         false},
        {"select d.id, d.total from (select film as id, sum(fee) as total from roles group by film) d join films f "
         "on f.id = d.id where f.rating > 3",
         nullptr, false},
        {"select * from (select id, title from films where rating = 7) t order by id", nullptr, true},
        // Subqueries.
        {"select id from films where rating = (select max(rating) from films)", nullptr, false},
        {"select id from films where id in (select film from roles where fee > 30000)", nullptr, false},
        {"select id from films where id not in (select film from roles where film is not null)", nullptr, false},
        {"select id from films f where exists (select * from roles c where c.film = f.id and c.fee > 40000)", nullptr,
         false},
        {"select name from people p where not exists (select * from roles c where c.person = p.id and c.fee > 40000)",
         nullptr, false},
        {"select id, (select count(*) from roles c where c.film = f.id) from films f where id < 20", nullptr, false},
        {"select id from films where rating >= all (select rating from films where genre = 'noir' and rating is "
         "not null)",
         "select id from films f where f.rating is not null and not exists (select * from films g where g.genre = "
         "'noir' and g.rating is not null and not (f.rating >= g.rating))",
         false},
        {"select id from films where rating < any (select person from roles where fee > 45000)",
         "select id from films f where exists (select * from roles c where c.fee > 45000 and f.rating < c.person)",
         false},
    };
    for (const DifferentialCase& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<ValueRow> expected = reference.query(c.reference ? c.reference : c.sql);
        // The data are chosen so that every query has rows to compare.
        EXPECT_FALSE(expected.empty());
        std::vector<ValueRow> actual;
        // An engine error is reported and the case skipped, so the remaining cases still run.
        try {
            actual = ours(c.sql);
        } catch (const Exception& error) {
            ADD_FAILURE() << error.message();
            continue;
        }
        // Unordered results are sorted on both sides and compared with duplicates kept, so they
        // match as multisets, not as sets.
        if (!c.ordered) {
            std::sort(expected.begin(), expected.end());
            std::sort(actual.begin(), actual.end());
        }
        EXPECT_EQ(actual, expected) << "ours:\n" << show(actual) << "reference:\n" << show(expected);
    }
}

}  // namespace
}  // namespace rk::test
