#include "sql/sql_command_tables.h"

#include "components/database.h"
#include "components/session.h"
#include "components/session_list.h"
#include "components/table.h"
#include "sql/operators/relational_operator.h"

namespace rk {

CommandTables::CommandTables() = default;

CommandTables::~CommandTables() {
    // Closing a database closes the datasets still attached to it; those belong to the caller,
    // who has destroyed them by now.
    while (!m_databases.empty()) {
        m_databases.pop_back();
    }
}

std::unique_ptr<Table> CommandTables::makeTable(const SqlQueryContext& query, const std::string& databaseFile,
                                                const std::string& table, bool inMemory, const std::string& password) {
    auto component = std::make_unique<Table>();
    component->setSessionName(query.sessionName());
    if (!databaseFile.empty()) {
        Session& session = SessionList::instance().getSession(query.sessionName());
        std::string name;
        do {
            name = RelationalOperator::uniqueName("TEMP_DB");
        } while (session.findDatabase(name) != nullptr);
        auto database = std::make_unique<Database>();
        if (const Database* own = query.database()) {
            database->setMultiUser(own->multiUser());
            database->setDisableTempFiles(own->disableTempFiles());
        }
        database->setDatabaseFileName(databaseFile);
        database->setSessionName(query.sessionName());
        database->setDatabaseName(name);
        database->setPassword(password);
        database->setSilentMode(true);
        component->setDatabaseName(name);
        m_databases.push_back(std::move(database));
    } else {
        component->setDatabaseName(query.databaseName());
    }
    // A table of another file stays in that file even when the query works in memory.
    if (databaseFile.empty() && (inMemory || query.inMemory())) {
        component->setInMemory(true);
    }
    component->setTableName(table);
    return component;
}

}  // namespace rk
