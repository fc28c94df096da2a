// SQL workloads: the catalogue table Details with 100 000 generated entries (catalogue_data.h),
// Title and Category indexed in both engines, and two small tables beside it: Shelves (one row
// per category: its shelf) and Media (one row per format: its kind), each indexed on its key.
//
//   all, title, marked, category   the four queries of the catalogue's views, as the catalogue
//       runs them (Reelkeep: a query asking for a live result), each read two ways: opened and
//       the first 50 rows read (what a window shows at once), and opened and every row read;
//       a row read is its Title and ID;
//   join    the entries with their category's shelf and their format's kind (a join of three
//           tables), every row read;
//   group   per category the number of entries, the sum of their run times and the first title
//           (GROUP BY with COUNT, SUM and MIN over 100 000 rows), every row read.
// Each iteration prepares (SQLite) or parses and builds (Reelkeep) the statement again, as a
// program opening a view does. Before the clock starts both engines must give the same rows.
// The benchmarks are named sql_<workload>/reelkeep and sql_<workload>/sqlite, so
// --benchmark_filter=sql runs them alone.
#include "sql_bench.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue_data.h"
#include "catalogue_engines.h"
#include "components/database.h"
#include "components/table.h"
#include "engine/session/local_cursor.h"
#include "pair_table.h"
#include "sql/sql_processor.h"
#include "sql/sql_query_context.h"

namespace rk::bench {
namespace {

constexpr const char* kShelves[][2] = {
    {"Action", "A1"},    {"Action-Adventure", "A2"}, {"Comedy", "C1"},   {"Drama", "D1"},
    {"Fiction", "F1"},   {"Science Fiction", "F2"},  {"Horror", "H1"},   {"Documentary", "D2"},
    {"Animation", "N1"}, {"Western", "W1"},          {"Thriller", "T1"}, {"Family", "Y1"},
};
constexpr const char* kMedia[][2] = {
    {"DVD", "disc"},  {"VCD", "disc"}, {"VHS", "tape"}, {"SVHS", "tape"}, {"Laser Disc", "disc"},
    {"BETA", "tape"}, {"8mm", "tape"}, {"Hi8", "tape"}, {"File", "file"}, {"Other", "other"},
};

// One workload: the SQL of each engine (SQLite's where it must differ) and how many rows are read.
struct SqlWorkload {
    const char* name;
    const char* caption;
    const char* ours;
    const char* sqlite;
    int rows;  // -1: every row
};

constexpr int kAll = -1;
constexpr const char* kAllSql = "select * from details";
constexpr const char* kTitleSql = "select * from details ORDER BY title";
constexpr const char* kMarkedSql = "select * from details WHERE Marked = True";
constexpr const char* kMarkedSqlite = "select * from details WHERE Marked = 1";
constexpr const char* kCategorySql = "select * from details WHERE Category=:theCat ORDER BY title";
constexpr const char* kCategorySqlite = "select * from details WHERE Category=?1 ORDER BY title";
constexpr const char* kJoinSql =
    "select d.title, d.id, s.shelf, m.kind from details d join shelves s on s.category = d.category join media m "
    "on m.format = d.format";
constexpr const char* kGroupSql =
    "select category, count(*), sum(cast(runtime as integer)), min(title) from details group by category";

const SqlWorkload kWorkloads[] = {
    {"sql_all_first50", "SQL: select * from details, first 50 rows", kAllSql, kAllSql, 50},
    {"sql_all_rows", "SQL: select * from details, every row", kAllSql, kAllSql, kAll},
    {"sql_title_first50", "SQL: ... ORDER BY title, first 50 rows", kTitleSql, kTitleSql, 50},
    {"sql_title_rows", "SQL: ... ORDER BY title, every row", kTitleSql, kTitleSql, kAll},
    {"sql_marked_first50", "SQL: ... WHERE Marked = True, first 50 rows", kMarkedSql, kMarkedSqlite, 50},
    {"sql_marked_rows", "SQL: ... WHERE Marked = True, every row", kMarkedSql, kMarkedSqlite, kAll},
    {"sql_category_first50", "SQL: ... WHERE Category=:theCat ORDER BY title, first 50 rows", kCategorySql,
     kCategorySqlite, 50},
    {"sql_category_rows", "SQL: ... WHERE Category=:theCat ORDER BY title, every row", kCategorySql, kCategorySqlite,
     kAll},
    {"sql_join", "SQL: join of Details, Shelves and Media, every row", kJoinSql, kJoinSql, kAll},
    {"sql_group", "SQL: GROUP BY category with COUNT, SUM, MIN, every row", kGroupSql, kGroupSql, kAll},
};

// The rows a workload read: the texts of the first two columns of each, and how many.
struct ReadRows {
    std::vector<std::string> keys;
    int64_t count = 0;
};

// The catalogue's query: the database component on the file, a live result asked for the
// views (as the catalogue's main query asks), the category parameter.
class BenchQuery final : public SqlQueryContext {
public:
    explicit BenchQuery(Database& database) : m_database(database) {}
    std::string sessionName() const override { return m_database.sessionName(); }
    std::string databaseName() const override { return m_database.databaseName(); }
    Database* database() const override { return &m_database; }
    bool inMemory() const override { return false; }
    bool requestLive() const override { return true; }
    void fillParams(SQLParams& params) override {
        SQLParam& category = params.addParam();
        category.name = "theCat";
        category.value.setAsString(kCountedCategory);
    }

private:
    Database& m_database;
};

}  // namespace

const std::string& ourSqlFile() {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath("sql.rkdb");
        makeFullCatalogue<OurCatalogue>(made, true);
        LocalSession session;
        session.setDatabaseName("sql");
        session.setDatabaseFileName(made);
        session.setConnected(true);
        const auto smallTable = [&](const char* table, const char* key, const char* value, const auto& rows) {
            FieldDefs fields;
            for (const char* name : {key, value}) {
                FieldDef& field = fields.createAndAdd();
                field.setName(name);
                field.setDataType(ColumnType::String, 30);
            }
            fields.calculateOffsets();
            IndexDefs indexes;
            IndexDef& index = indexes.createAndAdd();
            index.setName(std::string("By") + key);
            index.setColumns({key}, {"ASC"}, {"CASE"});
            LocalCursor cursor(session, table);
            cursor.createTable(fields, indexes, {});
            cursor.open();
            cursor.loadFieldDefs();
            MemoryBlock buffer = cursor.allocRecordBuffer();
            cursor.setRecordBuffer(buffer.bytes());
            for (const auto& row : rows) {
                cursor.initRecord(buffer.bytes(), true);
                cursor.beginInsert();
                for (int i = 0; i < 2; ++i) {
                    Variant text;
                    text.setAsString(row[i]);
                    cursor.setFieldValue(text, i, {}, false);
                }
                cursor.post(true);
                if (cursor.resultCode() != EditResult::Ok)
                    throw std::runtime_error("a row of " + std::string(table) + " was refused");
            }
            cursor.freeRecordBuffer(buffer);
        };
        smallTable("Shelves", "category", "shelf", kShelves);
        smallTable("Media", "format", "kind", kMedia);
        path = made;
    }
    return path;
}

const std::string& sqliteSqlFile() {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath("sql.sqlite");
        makeFullCatalogue<SqliteCatalogue>(made, true);
        SqliteDb db(made, SQLITE_OPEN_READWRITE);
        db.exec("BEGIN");
        db.exec("CREATE TABLE shelves(category TEXT, shelf TEXT)");
        db.exec("CREATE INDEX shelves_category ON shelves(category)");
        for (const auto& row : kShelves)
            db.exec(std::string("INSERT INTO shelves VALUES('") + row[0] + "', '" + row[1] + "')");
        db.exec("CREATE TABLE media(format TEXT, kind TEXT)");
        db.exec("CREATE INDEX media_format ON media(format)");
        for (const auto& row : kMedia)
            db.exec(std::string("INSERT INTO media VALUES('") + row[0] + "', '" + row[1] + "')");
        db.exec("COMMIT");
        db.close();
        path = made;
    }
    return path;
}

namespace {

// Reelkeep: the processor runs the text; the rows are read through the result's table component,
// as the catalogue's grids read them.
class OurSql {
public:
    OurSql() {
        m_database.setDatabaseName("sqlbench");
        m_database.setDatabaseFileName(ourSqlFile());
        m_database.open();
    }
    ReadRows run(const char* sql, int rows, bool keep) {
        ReadRows read;
        SqlProcessor processor(m_query);
        processor.setSql(sql);
        processor.execute();
        Table& result = *processor.resultTable();
        Variant first;
        Variant second;
        for (result.first(); !result.eof() && (rows == kAll || read.count < rows); result.next()) {
            result.getFieldValue(0, first);
            result.getFieldValue(result.fieldCount() > 2 ? (result.fieldCount() == 32 ? 31 : 1) : 1, second);
            if (keep)
                read.keys.push_back(first.asString() + "|" + second.asString());
            ++read.count;
        }
        return read;
    }

private:
    Database m_database;
    BenchQuery m_query{m_database};
};

// SQLite: a statement prepared for each run, the same columns read.
class TheirSql {
public:
    TheirSql() : m_db(sqliteSqlFile(), SQLITE_OPEN_READWRITE) {}
    ReadRows run(const char* sql, int rows, bool keep) {
        ReadRows read;
        SqliteStatement statement(m_db, sql);
        if (sqlite3_bind_parameter_count(statement.get()) > 0) {
            sqlite3_bind_text(statement.get(), 1, kCountedCategory.data(), static_cast<int>(kCountedCategory.size()),
                              SQLITE_STATIC);
        }
        const int columns = sqlite3_column_count(statement.get());
        const int secondColumn = columns > 2 ? (columns == 32 ? 31 : 1) : 1;
        while ((rows == kAll || read.count < rows) && statement.step()) {
            const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
            const auto* second = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), secondColumn));
            if (keep)
                read.keys.push_back(std::string(first ? first : "") + "|" + (second ? second : ""));
            ++read.count;
        }
        return read;
    }

private:
    SqliteDb m_db;
};

// Both engines give the same rows: in the same order where the query orders them (by title; the
// titles are unique), as the same set otherwise, and the first rows of an unordered query are
// rows of the query.
void checkAgreement(const SqlWorkload& workload) {
    OurSql ours;
    TheirSql theirs;
    ReadRows our = ours.run(workload.ours, kAll, true);
    ReadRows their = theirs.run(workload.sqlite, kAll, true);
    const std::string sql(workload.ours);
    const bool ordered = sql.find("ORDER BY") != std::string::npos;
    if (!ordered) {
        std::sort(our.keys.begin(), our.keys.end());
        std::sort(their.keys.begin(), their.keys.end());
    }
    if (our.keys != their.keys) {
        throw std::runtime_error(std::string(workload.name) + ": the engines disagree (" + std::to_string(our.count) +
                                 " rows against " + std::to_string(their.count) + ")");
    }
}

void ourBench(benchmark::State& state, const SqlWorkload& workload) {
    guarded(state, [&] {
        checkAgreement(workload);
        OurSql ours;
        int64_t rows = 0;
        for (auto _ : state)
            rows = ours.run(workload.ours, workload.rows, false).count;
        state.counters["rows"] = static_cast<double>(rows);
    });
}

void theirBench(benchmark::State& state, const SqlWorkload& workload) {
    guarded(state, [&] {
        TheirSql theirs;
        int64_t rows = 0;
        for (auto _ : state)
            rows = theirs.run(workload.sqlite, workload.rows, false).count;
        state.counters["rows"] = static_cast<double>(rows);
    });
}

}  // namespace

void registerSqlBenchmarks() {
    for (const SqlWorkload& workload : kWorkloads) {
        const std::string ours = std::string(workload.name) + "/reelkeep";
        const std::string theirs = std::string(workload.name) + "/sqlite";
        registerWorkload(
            ours, [&workload](benchmark::State& state) { ourBench(state, workload); }, benchmark::kMillisecond,
            Timing::WallClock);
        registerWorkload(
            theirs, [&workload](benchmark::State& state) { theirBench(state, workload); }, benchmark::kMillisecond,
            Timing::WallClock);
        addPair(workload.caption, ours, theirs);
    }
}

}  // namespace rk::bench
