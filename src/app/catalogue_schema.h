// The catalogue table `Details`: its 32 columns and its two indexes come from one SQL script,
// catalogue_schema.sql, compiled into the program as the resource ":/schema/catalogue_schema.sql".
// The program runs it through a query's ExecSQL when it creates its default catalogue or opens a
// writable catalogue without Details; scripts/run.sh runs the same file through
// `rkdb sql FILE -f SCRIPT`, so both make the same table.
#pragma once

#include <QString>

namespace rk {
class Database;
}

namespace rk::app {

inline constexpr const char* kDetailsTable = "Details";

// The text of the schema script (CREATE TABLE Details and CREATE INDEX on Title and Category).
QString catalogueSchemaScript();

// Runs the schema script in the open database `database` (a query on its DatabaseName and
// session). Throws the SQL layer's error, for example when Details exists already; callers ask
// first (Database::tableExists()).
void createCatalogueSchema(Database& database);

}  // namespace rk::app
