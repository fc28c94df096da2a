// DdlTableStatement: the base of the statements that create, change, empty, rename or drop a
// table, with the reading of column and index definitions they share.
//
// Column definition grammar (CREATE TABLE and ALTER TABLE ADD / MODIFY):
//   column    := name type { attribute }
//   type      := type-name [ "(" size ")" ]                      text and byte types need a size
//              | autoinc-name [ "(" option { [","] option } ")" ]
//   option    := INCREMENT n | (INITIALVALUE | STARTVALUE) n | MINVALUE n | MAXVALUE n
//              | NOMINVALUE | NOMAXVALUE | CYCLED | NOCYCLED | base-integer-type (AUTOINC only)
//   attribute := [NOT] NULL | DEFAULT (NOW | value) | MINVALUE value | MAXVALUE value
//              | NOMINVALUE | NOMAXVALUE | BLOBBLOCKSIZE n | BLOBCOMPRESSIONMODE n
//              | BLOBCOMPRESSIONALGORITHM name | PRIMARY [KEY] | UNIQUE
// Type names are the engine's own; common SQL names are taken as the nearest of them: INT and
// INTEGER as INTEGER, BIGINT as LARGEINT, REAL as SINGLE, DOUBLE [PRECISION] as DOUBLE,
// DECIMAL / NUMERIC [(p [, s])] as FLOAT, TEXT as MEMO, CHARACTER VARYING (n) as VARCHAR (n),
// CHARACTER (n) as CHAR (n). A column may be named by a reserved word (Year, Date) except the
// words that start an index element (PRIMARY, UNIQUE, INDEX); quoted and bracketed names always.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/adv_index_defs.h"
#include "sql/sql_command.h"
#include "sql/sql_command_tables.h"
#include "sql/sql_definitions.h"

namespace rk {

// Adds `index` to `indexes` under its name (given or generated), unique when it is primary.
void addIndexDefinition(AdvIndexDefs& indexes, const SqlIndexDefinition& index);

// Ownership and protocol as SqlCommand.
class DdlTableStatement : public SqlCommand {
public:
    using SqlCommand::SqlCommand;

    const TableName& target() const { return m_target; }
    // IF NOT EXISTS (CREATE TABLE) or IF EXISTS (DROP TABLE) was written.
    bool ifClause() const { return m_ifClause; }

protected:
    // A table component (not open) for the target, made in `tables` for the query of the
    // statement named `statement`.
    std::unique_ptr<Table> makeTarget(CommandTables& tables, std::string_view statement) const;

    // A column definition from the current token (its name) to the first token after its last
    // attribute. Throws 30227 (no name), 30228 (no type word), 30232 (unknown type), 30233 /
    // 30235 / 30236 (size), the autoincrement errors 30290 - 30295, 2011 (NOT without NULL),
    // 30297 (no default value), 30299 (DEFAULT twice), 30300 (a limit without its value), 30301
    // (unknown compression algorithm), and `separator` when an attribute is followed by anything
    // but another attribute, "," or ")".
    SqlColumnDefinition parseColumnDefinition(const ErrorDef& separator);
    // "(" index-column { "," index-column } ")" from the current token, each a name with [ASC |
    // DESC] [NOCASE]; `open` is thrown when the token is no "(". Leaves the cursor after ")".
    std::vector<SqlIndexColumn> parseIndexColumns(const ErrorDef& open);
    // A name at the current token (a name token or, when `reservedAllowed`, a reserved word);
    // `error` otherwise. Moves past it.
    std::string takeName(const ErrorDef& error, bool reservedAllowed);
    // An integer literal, optionally signed, at the current token; `error` otherwise. Moves past it.
    int64_t takeInteger(const ErrorDef& error);

    TableName m_target;
    bool m_ifClause = false;

private:
    void parseColumnType(SqlColumnDefinition& column);
    void parseAutoIncOptions(SqlColumnDefinition& column);
    // A value written after DEFAULT, MINVALUE or MAXVALUE, evaluated now.
    Variant takeConstantValue(const ErrorDef& error);
};

}  // namespace rk
