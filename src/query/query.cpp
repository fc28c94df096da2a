/*
 * Query is a DataSet whose records come from running its SQL text through an SqlProcessor. When
 * m_paramCheck is set, changing the SQL disconnects the query and rebuilds its parameter list from
 * the new text. setPrepared(true) builds and parses the processor from the text and parameters.
 * executeQuery() first fills unbound parameters from the master data set, then prepares and runs,
 * keeping any result cursor in m_resultCursor, which openCursor() hands to the base DataSet.
 * Closing releases that result by restarting the script, while freeProcessor() drops the processor
 * and the Prepared flag. The master link calls refreshParams(), which reopens an active query.
 */
#include "query/query.h"

#include <exception>
#include <optional>

#include "data/data_errors.h"
#include "data/data_source.h"
#include "engine/base/exception.h"
#include "query/query_params.h"
#include "sql/sql_processor.h"

namespace rk {

namespace {

// Passed to fail() when a query is prepared without a database name.
constexpr std::string_view kDatabaseNameBlank = "DatabaseName property is blank";

// Keeps a database in silent mode while it lives, restoring the setting it had.
class SilentModeScope {
public:
    // The current setting is read before silent mode is switched on, so the destructor puts it
    // back even when execution throws.
    explicit SilentModeScope(Database& database) : m_database(database), m_saved(database.silentMode()) {
        database.setSilentMode(true);
    }
    ~SilentModeScope() { m_database.setSilentMode(m_saved); }
    // A copy would restore the saved setting a second time.
    SilentModeScope(const SilentModeScope&) = delete;
    SilentModeScope& operator=(const SilentModeScope&) = delete;

private:
    Database& m_database;
    bool m_saved;
};

}  // namespace

// ---- DataSetQueryContext ----

std::string DataSetQueryContext::sessionName() const {
    return contextDataSet().sessionName();
}

std::string DataSetQueryContext::databaseName() const {
    return contextDataSet().databaseName();
}

Database* DataSetQueryContext::database() const {
    return contextDataSet().database();
}

bool DataSetQueryContext::inMemory() const {
    return contextDataSet().inMemory();
}

// ---- Query ----

Query::Query(ComponentOwner* owner) : DataSet(owner), m_masterLink([this] { refreshParams(); }) {}

// Errors from close() and freeProcessor() go to handleApplicationException() instead of leaving
// the destructor. Each step has its own try, so a failing close() still frees the processor.
Query::~Query() {
    try {
        close();
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
    try {
        freeProcessor();
    } catch (...) {
        data::handleApplicationException(std::current_exception());
    }
}

void Query::setSql(std::string text) {
    if (text == m_sql)
        return;
    // While the owner is loading, the query is not disconnected and no PropertyChange event is
    // sent.
    const bool loadingOwner = loading();
    if (!loadingOwner)
        disconnect();
    m_sql = std::move(text);
    if (m_paramCheck) {
        // The new list comes from the new text, and the values of the old list are then assigned
        // onto it.
        data::Params fresh;
        fresh.createFromSql(m_sql);
        fresh.assignValues(m_params);
        m_params = std::move(fresh);
    }
    if (!loadingOwner)
        dataEvent(data::DataEvent::PropertyChange);
}

void Query::setRequestLive(bool live) {
    checkInactive();
    if (live == m_requestLive)
        return;
    m_requestLive = live;
    // Dropping the kept result makes the next open run the SQL again.
    m_resultCursor = nullptr;
}

void Query::setDataSource(data::DataSource* source) {
    // Refuses a source that would make a circular master chain.
    if (source != nullptr && isLinkedTo(source))
        dataSetError(data::message::kCircularDataLink);
    m_masterLink.setDataSource(source);
}

// One pair per distinct parameter name, compared with sameName(), for which the master data set
// has a field. With no source or no master data set, the list is empty.
std::vector<std::pair<data::Field*, data::Field*>> Query::detailLinkFields() const {
    std::vector<std::pair<data::Field*, data::Field*>> links;
    const data::DataSource* source = dataSource();
    if (source == nullptr || source->dataSet() == nullptr)
        return links;
    std::vector<std::string> seen;
    for (const data::Param& param : m_params) {
        bool repeated = false;
        for (const std::string& name : seen)
            repeated = repeated || data::sameName(name, param.name());
        if (repeated)
            continue;
        seen.push_back(param.name());
        if (data::Field* master = source->dataSet()->findField(param.name()))
            links.emplace_back(master, findField(param.name()));
    }
    return links;
}

// ---- Preparing ----

void Query::setPrepared(bool prepare) {
    // Unpreparing drops the kept result but frees the processor only while the query is not
    // active.
    if (!prepare) {
        m_resultCursor = nullptr;
        if (!active())
            freeProcessor();
        return;
    }
    if (active())
        throw Exception(error::kPrepareOpenQuery);
    if (prepared())
        return;
    m_rowsAffected = -1;
    m_lastRunGaveResult = false;
    // Text shorter than two characters counts as having no SQL.
    if (m_sql.size() < 2)
        throw Exception(error::kPrepareNoSql);
    if (databaseName().empty())
        fail(kDatabaseNameBlank);
    // The flag is set before the processor is built. On any failure the catch clears it and the
    // auto-increment values, then rethrows, and m_processor stays unchanged.
    setDBFlag(DatabaseFlag::Prepared, true);
    try {
        auto processor = std::make_unique<SqlProcessor>(static_cast<SqlQueryContext&>(*this));
        processor->setSql(m_sql);
        appendSqlParams(m_params, processor->params());
        processor->parseScript();
        m_processor = std::move(processor);
    } catch (...) {
        m_autoIncValues.clear();
        setDBFlag(DatabaseFlag::Prepared, false);
        throw;
    }
}

void Query::freeProcessor() {
    m_resultCursor = nullptr;
    if (m_processor == nullptr)
        return;
    // The affected-row count survives only a last run that produced no result set.
    if (m_lastRunGaveResult)
        m_rowsAffected = -1;
    m_lastRunGaveResult = false;
    m_processor.reset();
    m_autoIncValues.clear();
    setDBFlag(DatabaseFlag::Prepared, false);
}

void Query::disconnect() {
    close();
    setPrepared(false);
}

// ---- Running ----

void Query::fillParamsFromMaster() {
    const data::DataSource* source = dataSource();
    if (source == nullptr || source->dataSet() == nullptr)
        return;
    const data::DataSet& master = *source->dataSet();
    for (data::Param& param : m_params) {
        if (param.bound())
            continue;
        const data::Field& field = master.fieldByName(param.name());
        const data::Value value = field.value();
        // A NULL master value makes the parameter an Integer.
        param.setDataType(value.isNull() ? data::FieldType::Integer : field.dataType());
        param.setValue(value);
        // A value taken from the master is taken again at the next run.
        param.setBound(false);
    }
}

void Query::fillParams(SQLParams& params) {
    appendSqlParams(m_params, params);
}

void Query::executeQuery(bool silent) {
    if (m_sql.empty())
        throw Exception(error::kQueryNoSql);
    // Master values are taken before preparing, since setPrepared() copies the parameters into a
    // new processor.
    fillParamsFromMaster();
    setPrepared(true);
    std::optional<SilentModeScope> silentMode;
    if (silent)
        silentMode.emplace(*database());
    m_resultCursor = nullptr;
    m_lastRunGaveResult = false;
    Cursor* result = nullptr;
    try {
        result = m_processor->execute();
    } catch (...) {
        // The affected-row count is recorded even when execution throws.
        m_rowsAffected = m_processor->rowsAffected();
        throw;
    }
    m_rowsAffected = m_processor->rowsAffected();
    m_lastRunGaveResult = result != nullptr;
    m_resultCursor = result;
    // The query is read-only when either the processor or the database reports it.
    setReadOnly(m_processor->readOnly() || database()->readOnly());
}

void Query::execSql() {
    checkInactive();
    executeQuery(false);
}

void Query::openCursor() {
    // The SQL runs only when no result is kept. After execSql() produced a result, open() uses
    // that cursor without running again.
    if (!databaseName().empty() && m_resultCursor == nullptr)
        executeQuery(true);
    setPreparedCursor(m_resultCursor);
    try {
        DataSet::openCursor();
    } catch (...) {
        setPreparedCursor(nullptr);
        m_resultCursor = nullptr;
        throw;
    }
}

void Query::closeCursor() {
    try {
        DataSet::closeCursor();
    } catch (...) {
        // A failed close still releases the result before rethrowing.
        releaseResult();
        throw;
    }
    // The result is released only once the base class has really dropped its cursor.
    if (cursor() == nullptr)
        releaseResult();
}

void Query::releaseResult() {
    setPreparedCursor(nullptr);
    m_resultCursor = nullptr;
    if (m_processor == nullptr)
        return;
    // Starting the script again frees the last statement with its result; the text stays split
    // with the values it ran with, which it took before.
    try {
        m_processor->startScript();
    } catch (...) {
        freeProcessor();
        throw;
    }
}

void Query::internalInitFieldDefs() {
    fieldDefs().clear();
    if (cursor() != nullptr)
        readDefinitions(*cursor());
}

void Query::internalRefresh() {
    // close() releases the result through closeCursor(), so open() runs the SQL again through
    // openCursor().
    if (active() && readOnly()) {
        close();
        open();
        // The records are read again from the first.
        internalFirst();
        return;
    }
    DataSet::internalRefresh();
}

void Query::refreshParams() {
    if (!active())
        return;
    // Controls are re-enabled on both the success and failure paths.
    disableControls();
    try {
        close();
        open();
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

}  // namespace rk
