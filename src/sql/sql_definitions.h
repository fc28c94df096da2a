// Column and index definitions as CREATE TABLE, ALTER TABLE and CREATE INDEX write them.
//
// Statements fill these while they parse; running the statement turns them into the table
// component's definitions (AdvFieldDef, the component's index definitions) and creates or
// restructures the table. A column keeps, beside its definition, which attributes were written,
// so that a statement can tell a written value from a default.
#pragma once

#include <string>
#include <vector>

#include "components/adv_field_defs.h"

namespace rk {

struct SqlColumnDefinition {
    // Name, type, size, NOT NULL, default (text "NOW" for the time of each insert), limits,
    // autoincrement and BLOB settings.
    AdvFieldDef field;
    bool sizeGiven = false;
    bool nullabilityGiven = false;
    bool defaultGiven = false;
    bool minValueGiven = false;
    bool maxValueGiven = false;
    // PRIMARY KEY or UNIQUE written after the column's type: an index over this column alone.
    bool primaryKey = false;
    bool unique = false;
};

struct SqlIndexColumn {
    std::string name;
    bool descending = false;
    bool caseInsensitive = false;  // NOCASE
};

// An index of CREATE TABLE (PRIMARY KEY, [UNIQUE] INDEX, or a column's PRIMARY KEY / UNIQUE) or
// of CREATE INDEX. An empty name is generated when the table is created: "C_PK", "C_Unique" or
// "i", then "$" and the name of each column.
struct SqlIndexDefinition {
    std::string name;
    bool unique = false;
    bool primary = false;
    std::vector<SqlIndexColumn> columns;

    // The name given, or the generated one.
    std::string effectiveName() const;
};

}  // namespace rk
