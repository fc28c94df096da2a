// CatalogueData: everything the main window needs of its data, in one place: the database
// component dbVideos (DatabaseName "videos", session "Default", not exclusive, single-user, 500
// connections), the live query Query1 behind the main window's controls, and DataSource2, the
// one data source every control, the three title grids and the Find dialog's grid are bound to.
//
// Query1 is a query component on database "videos" (RequestLive, not read-only, not in memory,
// filtered with an empty filter) holding one SQL text at a time: at start the all-entries SQL
// "select * from details ORDER BY title", a live result over the Title index.
// A view replaces the text as a whole (closing the query), sets parameter 0 by position, asks for
// a live result and opens; whatever Query1 then shows, every control bound to DataSource2 shows.
//
// Protocol: openDatabase() once at start (it may create the default catalogue through the schema
// script), openDataSet() when the main window is shown, openView() for each view, close() when
// the program ends. A failure of an open throws the database's or the query's error and leaves
// that part closed. Not thread-safe: lives on the GUI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "components/database.h"
#include "data/data_source.h"
#include "data/dataset.h"

namespace rk {
class Query;
}

namespace rk::app {

class CatalogueData {
public:
    // The SQL Query1 holds at start: all entries in title order.
    static constexpr const char* kStartSql = "select * from details ORDER BY title";

    CatalogueData();
    ~CatalogueData();
    CatalogueData(const CatalogueData&) = delete;
    CatalogueData& operator=(const CatalogueData&) = delete;

    Database& database() { return m_database; }
    data::DataSet& dataSet();
    Query& query() { return *m_query; }
    data::DataSource& dataSource() { return *m_dataSource; }

    // Opens `file`. With `createWhenMissing` a file that does not exist is created first, its
    // folder too, and the catalogue schema script is run in it; a writable file without Details
    // gets the script run too. A missing file without `createWhenMissing`, a damaged file or a
    // refused password throw the database's error and create nothing.
    void openDatabase(const QString& file, bool createWhenMissing);
    bool databaseOpen() const { return m_database.connected(); }
    // Opens Query1 with the SQL it holds (the start SQL until a view replaced it). Throws the
    // query's error.
    void openDataSet();
    // Replaces Query1's SQL by `sql` as a whole, sets parameter 0 (when given) to the text
    // `param`, asks for a live result and opens it. Throws the query's error; Query1 is then
    // closed (replacing the text closed it).
    void openView(const char* sql, const std::optional<QString>& param = std::nullopt);
    std::int64_t recordCount();
    // Closes the query, then the database; errors are dropped (the program is ending).
    void close();

private:
    Database m_database;
    std::unique_ptr<Query> m_query;
    std::unique_ptr<data::DataSource> m_dataSource;
};

}  // namespace rk::app
