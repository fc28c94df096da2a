// Data-changing SQL over the catalogue table Details (catalogue_data.h), Title and Category
// indexed in both engines:
//
//   dml_insert    100 000 entries inserted into an empty table, one INSERT with 32 parameters per
//                 entry, all in one transaction committed with a sync;
//   dml_update    UPDATE details SET Marked = :m WHERE Category = :c over the 100 000 entries (the
//                 counted category: about a twelfth of them), :m alternating between runs;
//   dml_delete    DELETE FROM details WHERE Format = :f over the 100 000 entries (a tenth of them).
//
// Reelkeep runs each statement through its SQL processor with the parameters filled in by the
// query, as a program's query component runs it; SQLite runs a statement prepared once, its
// parameters bound for each entry. Where a workload needs a fresh file (an empty table, the
// entries before a delete), the file is made or copied before the clock starts, on both sides.
// Before the clock starts both engines must report the same rows affected. The benchmarks are
// named dml_<workload>/reelkeep and dml_<workload>/sqlite, so --benchmark_filter=dml runs them
// alone.
#include "dml_bench.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench_support.h"
#include "catalogue_data.h"
#include "catalogue_engines.h"
#include "components/database.h"
#include "pair_table.h"
#include "sql/sql_processor.h"
#include "sql/sql_query_context.h"

namespace rk::bench {
namespace {

constexpr const char* kDeletedFormat = "VHS";
constexpr int kFormatColumn = 4;

std::string ourInsertSql() {
    std::string sql = "insert into details values (";
    for (int column = 0; column < kDetailsColumnCount; ++column)
        sql += (column == 0 ? ":p" : ", :p") + std::to_string(column);
    return sql + ")";
}

std::string sqliteInsertSql() {
    std::string sql = "INSERT INTO details VALUES(";
    for (int column = 0; column < kDetailsColumnCount; ++column)
        sql += (column == 0 ? "?" : ", ?") + std::to_string(column + 1);
    return sql + ")";
}

// The query of the workloads: the database component on the file, no live result, the
// parameters of the current statement.
class DmlQuery final : public SqlQueryContext {
public:
    explicit DmlQuery(Database& database) : m_database(database) {}
    std::string sessionName() const override { return m_database.sessionName(); }
    std::string databaseName() const override { return m_database.databaseName(); }
    Database* database() const override { return &m_database; }
    bool inMemory() const override { return false; }
    bool requestLive() const override { return false; }
    void fillParams(SQLParams& params) override {
        for (const auto& [name, value] : values) {
            SQLParam& param = params.addParam();
            param.name = name;
            param.value = value;
        }
    }

    std::vector<std::pair<std::string, Variant>> values;

private:
    Database& m_database;
};

// The files of the pairs with every entry, built once per run (not timed).
const std::string& ourFullFile() {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath("dml-full.rkdb");
        makeFullCatalogue<OurCatalogue>(made, true);
        path = made;
    }
    return path;
}

const std::string& sqliteFullFile() {
    static std::string path;
    if (path.empty()) {
        const std::string made = freshPath("dml-full.sqlite");
        makeFullCatalogue<SqliteCatalogue>(made, true);
        path = made;
    }
    return path;
}

// Reelkeep: a database component on a file and a processor for its statements.
class OurDml {
public:
    explicit OurDml(const std::string& file) {
        m_database.setDatabaseName("dmlbench");
        m_database.setDatabaseFileName(file);
        m_database.open();
    }

    int64_t insertAll() {
        const std::string sql = ourInsertSql();
        m_query.values.resize(kDetailsColumnCount);
        for (int column = 0; column < kDetailsColumnCount; ++column)
            m_query.values[static_cast<size_t>(column)].first = "p" + std::to_string(column);
        SqlProcessor processor(m_query);
        int64_t inserted = 0;
        m_database.startTransaction();
        for (const CatalogueEntry& entry : catalogueEntries()) {
            for (int column = 0; column < kDetailsColumnCount; ++column) {
                Variant& value = m_query.values[static_cast<size_t>(column)].second;
                const std::string_view text = entry.value(column);
                if (detailsColumns()[static_cast<size_t>(column)].kind == ColumnKind::Logical)
                    value.setAsBoolean(entry.marked());
                else if (text.empty())
                    value.clear();
                else
                    value.setAsString(std::string(text));
            }
            processor.setSql(sql);
            processor.execute();
            inserted += processor.rowsAffected();
        }
        m_database.commit(true);
        return inserted;
    }

    int64_t run(const std::string& sql, std::vector<std::pair<std::string, Variant>> params) {
        m_query.values = std::move(params);
        SqlProcessor processor(m_query);
        processor.setSql(sql);
        processor.execute();
        return processor.rowsAffected();
    }

private:
    Database m_database;
    DmlQuery m_query{m_database};
};

// SQLite: statements prepared once for each run, parameters bound.
int64_t sqliteInsertAll(const std::string& file) {
    SqliteDb db(file, SQLITE_OPEN_READWRITE);
    SqliteStatement insert(db, sqliteInsertSql());
    sqlite3_stmt* statement = insert.get();
    int64_t inserted = 0;
    db.exec("BEGIN");
    for (const CatalogueEntry& entry : catalogueEntries()) {
        for (int column = 0; column < kDetailsColumnCount; ++column) {
            const std::string_view value = entry.value(column);
            if (detailsColumns()[static_cast<size_t>(column)].kind == ColumnKind::Logical)
                sqlite3_bind_int(statement, column + 1, entry.marked() ? 1 : 0);
            else if (value.empty())
                sqlite3_bind_null(statement, column + 1);
            else
                sqlite3_bind_text(statement, column + 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        }
        insert.step();
        insert.reset();
        inserted += sqlite3_changes(db.get());
    }
    db.exec("COMMIT");
    return inserted;
}

int64_t sqliteRun(const std::string& file, const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    SqliteDb db(file, SQLITE_OPEN_READWRITE);
    SqliteStatement statement(db, sql);
    bind(statement.get());
    statement.step();
    return sqlite3_changes(db.get());
}

constexpr const char* kOurUpdate = "update details set Marked = :m where Category = :c";
constexpr const char* kSqliteUpdate = "UPDATE details SET Marked = ?1 WHERE Category = ?2";
constexpr const char* kOurDelete = "delete from details where Format = :f";
constexpr const char* kSqliteDelete = "DELETE FROM details WHERE Format = ?1";

Variant textValue(std::string_view text) {
    Variant value;
    value.setAsString(std::string(text));
    return value;
}

Variant truthValue(bool truth) {
    Variant value;
    value.setAsBoolean(truth);
    return value;
}

int64_t ourUpdate(OurDml& ours, bool marked) {
    return ours.run(kOurUpdate, {{"m", truthValue(marked)}, {"c", textValue(kCountedCategory)}});
}

int64_t sqliteUpdate(const std::string& file, bool marked) {
    return sqliteRun(file, kSqliteUpdate, [marked](sqlite3_stmt* statement) {
        sqlite3_bind_int(statement, 1, marked ? 1 : 0);
        sqlite3_bind_text(statement, 2, kCountedCategory.data(), static_cast<int>(kCountedCategory.size()),
                          SQLITE_STATIC);
    });
}

int64_t ourDelete(const std::string& file) {
    OurDml ours(file);
    return ours.run(kOurDelete, {{"f", textValue(kDeletedFormat)}});
}

int64_t sqliteDelete(const std::string& file) {
    return sqliteRun(file, kSqliteDelete, [](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, kDeletedFormat, -1, SQLITE_STATIC);
    });
}

int64_t expectedDeleted() {
    int64_t count = 0;
    for (const CatalogueEntry& entry : catalogueEntries())
        count += entry.value(kFormatColumn) == kDeletedFormat ? 1 : 0;
    return count;
}

// A copy of `full` at a fresh path (not timed).
std::string copyOf(const std::string& full, const std::string& name) {
    const std::string copy = freshPath(name);
    std::filesystem::copy_file(full, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

void requireCount(const char* what, int64_t got, int64_t expected) {
    if (got != expected) {
        throw std::runtime_error(std::string(what) + ": " + std::to_string(got) + " rows affected, " +
                                 std::to_string(expected) + " expected");
    }
}

using Clock = std::chrono::steady_clock;

void setSeconds(benchmark::State& state, Clock::time_point start) {
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
}

void ourInsertBench(benchmark::State& state) {
    guarded(state, [&] {
        int64_t rows = 0;
        for (auto _ : state) {
            const std::string file = freshPath("dml-insert.rkdb");
            OurCatalogue::create(file, true);
            OurDml ours(file);
            const Clock::time_point start = Clock::now();
            rows = ours.insertAll();
            setSeconds(state, start);
        }
        requireCount("insert", rows, kCatalogueEntries);
        state.counters["rows"] = static_cast<double>(rows);
    });
}

void sqliteInsertBench(benchmark::State& state) {
    guarded(state, [&] {
        int64_t rows = 0;
        for (auto _ : state) {
            const std::string file = freshPath("dml-insert.sqlite");
            SqliteCatalogue::create(file, true);
            const Clock::time_point start = Clock::now();
            rows = sqliteInsertAll(file);
            setSeconds(state, start);
        }
        requireCount("insert", rows, kCatalogueEntries);
        state.counters["rows"] = static_cast<double>(rows);
    });
}

void ourUpdateBench(benchmark::State& state) {
    guarded(state, [&] {
        const std::string file = copyOf(ourFullFile(), "dml-update.rkdb");
        OurDml ours(file);
        requireCount("update", ourUpdate(ours, true), countedCategoryEntries());
        bool marked = false;
        int64_t rows = 0;
        for (auto _ : state) {
            rows = ourUpdate(ours, marked);
            marked = !marked;
        }
        state.counters["rows"] = static_cast<double>(rows);
    });
}

void sqliteUpdateBench(benchmark::State& state) {
    guarded(state, [&] {
        const std::string file = copyOf(sqliteFullFile(), "dml-update.sqlite");
        requireCount("update", sqliteUpdate(file, true), countedCategoryEntries());
        bool marked = false;
        int64_t rows = 0;
        for (auto _ : state) {
            rows = sqliteUpdate(file, marked);
            marked = !marked;
        }
        state.counters["rows"] = static_cast<double>(rows);
    });
}

// DELETE timed on a fresh copy of one engine's full file in each iteration.
void deleteBench(benchmark::State& state, const std::string& (*fullFile)(), const char* copyName,
                 int64_t (*remove)(const std::string&)) {
    guarded(state, [&] {
        int64_t rows = 0;
        for (auto _ : state) {
            const std::string file = copyOf(fullFile(), copyName);
            const Clock::time_point start = Clock::now();
            rows = remove(file);
            setSeconds(state, start);
        }
        requireCount("delete", rows, expectedDeleted());
        state.counters["rows"] = static_cast<double>(rows);
    });
}

void ourDeleteBench(benchmark::State& state) {
    deleteBench(state, ourFullFile, "dml-delete.rkdb", ourDelete);
}

void sqliteDeleteBench(benchmark::State& state) {
    deleteBench(state, sqliteFullFile, "dml-delete.sqlite", sqliteDelete);
}

void registerPair(const char* name, const char* caption, void (*ours)(benchmark::State&),
                  void (*theirs)(benchmark::State&), Timing timing) {
    const std::string our = std::string(name) + "/reelkeep";
    const std::string their = std::string(name) + "/sqlite";
    registerWorkload(our, ours, benchmark::kMillisecond, timing);
    registerWorkload(their, theirs, benchmark::kMillisecond, timing);
    addPair(caption, our, their);
}

}  // namespace

void registerDmlBenchmarks() {
    registerPair("dml_insert", "DML: INSERT 100 000 Details rows with parameters, one transaction", ourInsertBench,
                 sqliteInsertBench, Timing::Manual);
    registerPair("dml_update", "DML: UPDATE Marked of one category (Drama) of 100 000 rows", ourUpdateBench,
                 sqliteUpdateBench, Timing::WallClock);
    registerPair("dml_delete", "DML: DELETE a tenth of 100 000 rows (Format = 'VHS')", ourDeleteBench,
                 sqliteDeleteBench, Timing::Manual);
}

}  // namespace rk::bench
