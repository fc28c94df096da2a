// One-row queries: 10 000 look-ups of an entry by its title (indexed in both engines), each
// reading the entry's Title and ID, over the 100 000 entries of the SQL pairs' catalogue.
//
//   query_prepared   the text prepared once; each look-up sets the parameter, opens, reads the
//                    row and closes (SQLite: one statement, bound, stepped and reset);
//   query_each       each look-up prepares the text again (Reelkeep: the query unprepared and
//                    opened, which parses the text; SQLite: prepare, bind, step, finalize).
//
// The titles looked up are the same on both sides; before the clock starts both must find the
// same ID for each.
#include "query_bench.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue_data.h"
#include "components/database.h"
#include "pair_table.h"
#include "query/query.h"
#include "sql_bench.h"

namespace rk::bench {
namespace {

constexpr int kLookups = 10000;
constexpr const char* kOurSql = "select Title, ID from details where Title = :title";
constexpr const char* kSqliteSql = "select title, id from details where title = ?1";

// The titles looked up: entries spread over the whole catalogue.
const std::vector<std::string>& lookupTitles() {
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> made;
        for (int i = 0; i < kLookups; ++i)
            made.push_back(catalogueTitle(static_cast<int>((static_cast<int64_t>(i) * 7919) % 100000)));
        return made;
    }();
    return titles;
}

class OurLookups {
public:
    OurLookups() {
        m_database.setDatabaseName("querybench");
        m_database.setDatabaseFileName(ourSqlFile());
        m_database.open();
        m_query.setDatabaseName("querybench");
        m_query.setSql(kOurSql);
    }

    // Looks every title up; the IDs found when `ids` is given. Returns the rows read.
    int64_t run(bool prepareEach, std::vector<std::string>* ids) {
        int64_t rows = 0;
        data::Param& title = m_query.paramByName("title");
        for (const std::string& wanted : lookupTitles()) {
            if (prepareEach)
                m_query.unprepare();
            title.setAsString(wanted);
            m_query.open();
            if (!m_query.eof()) {
                const std::string id = m_query.fieldByName("ID").asString();
                if (m_query.fieldByName("Title").asString().size() != wanted.size())
                    throw std::runtime_error("the query read another entry");
                if (ids != nullptr)
                    ids->push_back(id);
                ++rows;
            }
            m_query.close();
        }
        return rows;
    }

private:
    Database m_database;
    Query m_query;
};

class TheirLookups {
public:
    TheirLookups() : m_db(sqliteSqlFile(), SQLITE_OPEN_READWRITE) {}

    int64_t run(bool prepareEach, std::vector<std::string>* ids) {
        int64_t rows = 0;
        std::unique_ptr<SqliteStatement> kept;
        for (const std::string& wanted : lookupTitles()) {
            if (!kept || prepareEach)
                kept = std::make_unique<SqliteStatement>(m_db, kSqliteSql);
            sqlite3_stmt* statement = kept->get();
            sqlite3_bind_text(statement, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_STATIC);
            if (kept->step()) {
                const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
                const auto* title = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                if (title == nullptr || std::string(title).size() != wanted.size())
                    throw std::runtime_error("SQLite read another entry");
                if (ids != nullptr)
                    ids->push_back(id != nullptr ? id : "");
                ++rows;
            }
            kept->reset();
        }
        return rows;
    }

private:
    SqliteDb m_db;
};

void checkAgreement() {
    std::vector<std::string> ours;
    std::vector<std::string> theirs;
    OurLookups().run(false, &ours);
    TheirLookups().run(false, &theirs);
    if (ours.size() != static_cast<size_t>(kLookups) || ours != theirs) {
        throw std::runtime_error("the engines disagree: " + std::to_string(ours.size()) + " rows against " +
                                 std::to_string(theirs.size()));
    }
}

template <typename Side>
void lookupBench(benchmark::State& state, bool prepareEach, bool check) {
    guarded(state, [&] {
        if (check)
            checkAgreement();
        Side side;
        int64_t rows = 0;
        for (auto _ : state)
            rows = side.run(prepareEach, nullptr);
        state.counters["rows"] = static_cast<double>(rows);
    });
}

}  // namespace

void registerQueryBenchmarks() {
    const struct {
        const char* name;
        const char* caption;
        bool prepareEach;
    } workloads[] = {
        {"query_prepared", "Query: 10000 one-row look-ups, prepared once", false},
        {"query_each", "Query: 10000 one-row look-ups, prepared for each", true},
    };
    for (const auto& workload : workloads) {
        const std::string ours = std::string(workload.name) + "/reelkeep";
        const std::string theirs = std::string(workload.name) + "/sqlite";
        const bool prepareEach = workload.prepareEach;
        registerWorkload(
            ours, [prepareEach](benchmark::State& state) { lookupBench<OurLookups>(state, prepareEach, true); },
            benchmark::kMillisecond, Timing::WallClock);
        registerWorkload(
            theirs, [prepareEach](benchmark::State& state) { lookupBench<TheirLookups>(state, prepareEach, false); },
            benchmark::kMillisecond, Timing::WallClock);
        addPair(workload.caption, ours, theirs);
    }
}

}  // namespace rk::bench
