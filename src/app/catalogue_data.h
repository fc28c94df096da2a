// CatalogueData: everything the main window needs of its data, in one place: the database
// component dbVideos (DatabaseName "videos", session "Default", not exclusive, single-user, 500
// connections), the dataset behind the main window's controls, and DataSource2, the one data
// source every control, the three title grids and the Find dialog's grid are bound to.
//
// The dataset is, for now, a table component over Details in the order of its Title index; it
// is made in exactly one place (the constructor). The catalogue's SQL query takes its place
// there when the query component lands, and nothing bound to DataSource2 changes.
//
// Protocol: openDatabase() once at start (it may create the default catalogue), openDataSet()
// when the main window is shown, close() when the program ends. A failure of either open throws
// the database's or the dataset's error and leaves that part closed. Not thread-safe: lives on
// the GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "components/database.h"
#include "data/data_source.h"
#include "data/dataset.h"

namespace rk {
class Table;
}

namespace rk::app {

class CatalogueData {
public:
    CatalogueData();
    ~CatalogueData();
    CatalogueData(const CatalogueData&) = delete;
    CatalogueData& operator=(const CatalogueData&) = delete;

    Database& database() { return m_database; }
    data::DataSet& dataSet();
    data::DataSource& dataSource() { return *m_dataSource; }

    // Opens `file`. With `createWhenMissing` a file that does not exist is created first, its
    // folder too, with the catalogue table; an opened file without Details gets the table. A
    // missing file without `createWhenMissing`, a damaged file or a refused password throw the
    // database's error and create nothing.
    void openDatabase(const QString& file, bool createWhenMissing);
    bool databaseOpen() const { return m_database.connected(); }
    // Opens the dataset over Details. Throws the dataset's error.
    void openDataSet();
    std::int64_t recordCount();
    // Closes the dataset, then the database; errors are dropped (the program is ending).
    void close();

private:
    Database m_database;
    // The stand-in for the catalogue's SQL query (see the header comment).
    std::unique_ptr<Table> m_table;
    std::unique_ptr<data::DataSource> m_dataSource;
};

}  // namespace rk::app
