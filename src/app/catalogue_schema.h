// The catalogue table `Details`: its 32 columns and its two indexes, and the one place that
// creates them in a catalogue file.
//
// createCatalogueSchema() makes the table through the table component (Table::createTable() and
// Table::addIndex()). When the SQL layer can run definition statements, a schema script of
// CREATE TABLE / CREATE INDEX statements replaces this function; nothing else creates the table.
#pragma once

#include <string>
#include <vector>

#include "data/field_type.h"

namespace rk {
class Database;
}

namespace rk::app {

inline constexpr const char* kDetailsTable = "Details";
inline constexpr const char* kTitleIndex = "ByTitle";
inline constexpr const char* kCategoryIndex = "ByCategory";

struct CatalogueColumn {
    std::string name;
    data::FieldType type;
    int size;  // bytes of a string column; 0 for the memo and the logical column
    bool required;
};

// The columns of Details in table order: Title VARCHAR(50) NOT NULL, Category VARCHAR(30), the
// custom and star columns VARCHAR(30), Summary MEMO, Marked BOOLEAN, Clipfile VARCHAR(100), and
// every other column VARCHAR(20).
const std::vector<CatalogueColumn>& catalogueColumns();

// Creates Details with its columns and the indexes ByTitle (Title) and ByCategory (Category) in
// the open database `database`. Throws as the table component does; a table of that name is
// replaced, so callers ask first (Database::tableExists()).
void createCatalogueSchema(Database& database);

}  // namespace rk::app
