// Query: the dataset component that holds an SQL text with parameters, runs it through the SQL
// processor (sql/sql_processor.h) and shows the rows of its last result. With RequestLive the
// result of a query over one table (no grouping, computed columns, TOP or INTO) is that table
// itself, and editing the query edits the table; every other result is a private, read-only copy.
// In the catalogue the main window and the Find dialog show their entries through one.
//
// Protocol.
//   - SQL: setting a different text closes and unprepares the query and, with ParamCheck, makes
//     the parameter list again from the text: one parameter per ":name" in order (a name used
//     twice gives two), none for a ":" inside quotes, brackets or comments, nor for "::"; the old
//     parameters' values are copied into the new ones by name. The same text again changes
//     nothing (an open query stays open). While the owner loads its components the query is left
//     as it is (neither closed nor unprepared) and only the text and the parameters are taken.
//   - Parameters are set by name (paramByName(); the SQL layer gives every occurrence of a name the
//     value of the first parameter of that name) or by position (params().at()). Before each run
//     they are handed to the processor by type (query_params.h).
//   - DataSource: the master dataset whose fields fill the parameters the program left unbound
//     (those of the same names; a null master value goes as a null integer). When the master
//     becomes active or moves to another record an open query runs again, the data-aware
//     controls disabled meanwhile, unless the master is editing a search key.
//   - Preparing makes the processor and parses the whole text (the parser's errors, and the query
//     stays unprepared); opening and execSql() prepare a query that is not. A prepared query holds
//     its database (DatabaseFlag::Prepared). disconnect() closes and unprepares.
//   - Opening runs the statements (the database in silent mode meanwhile) and shows the result of
//     the last statement that gave one; ReadOnly is then the processor's answer or the
//     database's. When none gave a result, opening fails with 20001 "Error creating table handle"
//     after the statements have run. execSql() runs them for their effect and keeps the result,
//     which the next open() then shows without running them again; closing frees the result (a
//     temporary table for a copy), so that opening again runs the statements again.
//   - refresh() of an open read-only query runs it again (close and open) and shows the first
//     record; a live result is refreshed as any dataset.
//
// Errors: 20034 "No SQL statement available" running an empty text; 30142 (same text) preparing a
// text shorter than two characters; 30141 "Cannot perform this operation on an open dataset"
// preparing an open query; the lexer's, parser's and statements' errors as the SQL layer raises
// them; DataError for the framework's checks (execSql() and setRequestLive() of an open query,
// an unknown parameter name, a master without a field of a parameter's name, a circular master).
//
// Ownership: the query owns its processor while prepared, and through it the statement and the
// result the query is open on; it borrows the master source, which must outlive it or be unset
// first. Invariants: prepared() exactly while the processor exists, and then the Prepared flag
// holds the database; the result cursor, when kept, belongs to the processor's last statement.
// Not thread-safe: a query belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "components/dataset.h"
#include "data/params.h"
#include "query/query_autoinc_values.h"
#include "query/query_master_link.h"
#include "sql/sql_query_context.h"

namespace rk {

class SqlProcessor;

// The SQL layer's view of a dataset: its session, database and in-memory state are the
// dataset's own. (A class of its own because the dataset base's sessionName() returns a
// reference and the SQL layer's a copy.)
class DataSetQueryContext : public SqlQueryContext {
public:
    std::string sessionName() const final;
    std::string databaseName() const final;
    Database* database() const final;
    bool inMemory() const final;

protected:
    // The dataset the statements run for.
    virtual const DataSet& contextDataSet() const = 0;
};

class Query : public DataSet, public DataSetQueryContext {
public:
    explicit Query(ComponentOwner* owner = nullptr);
    // Closes and unprepares (errors go to the application's handler).
    ~Query() override;

    using DataSet::database;
    using DataSet::databaseName;
    using DataSet::inMemory;
    using DataSet::sessionName;

    // ---- SQL text and parameters ----
    const std::string& sql() const { return m_sql; }
    void setSql(std::string text);
    data::Params& params() { return m_params; }
    const data::Params& params() const { return m_params; }
    int paramCount() const { return m_params.count(); }
    // The first parameter of that name (ignoring case); DataError "Parameter '%s' not found".
    data::Param& paramByName(std::string_view name) { return m_params.byName(name); }
    bool paramCheck() const { return m_paramCheck; }
    void setParamCheck(bool check) { m_paramCheck = check; }
    bool requestLive() const override { return m_requestLive; }
    // Requires an inactive query; the next run asks for the new kind of result.
    void setRequestLive(bool live);
    data::DataSource* dataSource() const { return m_masterLink.dataSource(); }
    // Throws "Circular datalinks are not allowed" for a source that shows this query or a
    // dataset following it.
    void setDataSource(data::DataSource* source);
    // The master's fields that fill parameters, each with this query's field of the same name
    // (null when the query has none): one pair per parameter name, in the order of the
    // parameters. Empty without a master dataset.
    std::vector<std::pair<data::Field*, data::Field*>> detailLinkFields() const;

    // ---- Preparing and running ----
    bool prepared() const { return m_processor != nullptr; }
    // Preparing: 30141 on an open query, 30142 for a text shorter than two characters, the
    // parser's errors. Unpreparing an open query only forgets a kept result; a closed query frees
    // its processor and lets its database go.
    void setPrepared(bool prepared);
    void prepare() { setPrepared(true); }
    void unprepare() { setPrepared(false); }
    // Runs the statements for their effect; requires an inactive query. The rows they changed are
    // rowsAffected() afterwards.
    void execSql();
    // The rows the statements of the last run changed or wrote; -1 until a run since preparing.
    // Unpreparing keeps the count when the last run gave no result.
    std::int64_t rowsAffected() const { return m_rowsAffected; }
    // Closes and unprepares.
    void disconnect() override;

    // ---- What the SQL layer asks ----
    void fillParams(SQLParams& params) override;
    // LASTAUTOINC reads the values of the query's session (tables opened for it stay open until
    // the query is unprepared).
    AutoIncValues* autoIncValues() const override { return &m_autoIncValues; }

    // AttachedDataset: a database that closes disconnects its queries.
    bool isQuery() const override { return true; }
    void closeDataset() override { disconnect(); }

    data::DataSource* getDataSource() const override { return dataSource(); }

protected:
    const DataSet& contextDataSet() const override { return *this; }

    void openCursor() override;
    void closeCursor() override;
    // The result cursor's definitions were loaded by the SQL layer's table over it, whose filter
    // and projection refer to them: they are read as they are, never loaded again.
    void internalInitFieldDefs() override;
    void internalRefresh() override;

private:
    // Runs the statements (preparing first), keeping the result cursor of the last statement that
    // gave one; with `silent` the database is in silent mode meanwhile.
    void executeQuery(bool silent);
    // The master's values into the parameters the program left unbound.
    void fillParamsFromMaster();
    // The master moved: an open query closes and opens again.
    void refreshParams();
    // Forgets the result and lets the processor free it (a temporary table, or the table of a live
    // result).
    void releaseResult();
    void freeProcessor();

    std::string m_sql;
    data::Params m_params;
    bool m_paramCheck = true;
    bool m_requestLive = false;
    std::unique_ptr<SqlProcessor> m_processor;
    // The result of the last run, kept for the next open (owned by the processor's statement).
    Cursor* m_resultCursor = nullptr;
    bool m_lastRunGaveResult = false;
    std::int64_t m_rowsAffected = -1;
    mutable QueryAutoIncValues m_autoIncValues{*this};
    QueryMasterLink m_masterLink;
};

}  // namespace rk
