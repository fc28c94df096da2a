/*
 * Joins a session to a database object shared by every session of the process that names it,
 * through the process-wide DatabaseList and always under that list's lock. Connecting finds or
 * creates the DatabaseData, registers the session with it and copies the file settings of a disk
 * database. Disconnecting deregisters the session and removes the database from the list once it
 * is unused. Transactions are applied or cancelled through the database by session id. A list of
 * named objects, keyed by id or by case-insensitive name, also holds the last autoinc values the
 * session produced.
 */
#include "engine/session/local_session.h"

#include <algorithm>

#include "engine/base/exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/expr/default_expression_parser.h"
#include "engine/session/database_list.h"
#include "engine/types/collation.h"

namespace rk {

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
}

LocalSession::~LocalSession() {
    // Disconnecting can throw, and a destructor must not.
    try {
        setConnected(false);
    } catch (...) {
        // The database object is gone with its last session in any case.
    }
}

bool LocalSession::isProcessDatabase() const {
    return m_databaseName == DatabaseData::kMemoryDatabaseName ||
           m_databaseName == DatabaseData::kTemporaryDatabaseName;
}

void LocalSession::setConnected(bool connected) {
    // Connecting when connected, or disconnecting when not, does nothing.
    if (connected == isConnected())
        return;
    DatabaseList& list = DatabaseList::instance();
    // The list lock is held through the whole change, so finding, creating and removing a database
    // cannot interleave with other sessions.
    Guard guard(list.lock());
    if (connected) {
        // Defaults such as NOW or an expression are evaluated for each new record once a table's
        // definitions are read through a session.
        installDefaultExpressionParser();
        DatabaseData& database = list.findOrCreate(*this);
        m_database = &database;
        database.addSession(*this);
        m_readOnly = database.readOnly();
        if (auto* file = dynamic_cast<DiskDatabaseData*>(&database)) {
            // The password is checked only for an encrypted file whose stored password is
            // non-empty; the session then takes on the file's password and settings.
            if (file->isEncrypted() && !file->password().password.empty() &&
                m_password.password != file->password().password)
                throw Exception(error::kInvalidDatabasePassword);
            m_password = file->password();
            m_pageSize = file->pageSize();
            m_extentPageCount = file->extentPageCount();
            m_maxConnections = file->maxConnections();
        }
        return;
    }
    DatabaseData* database = m_database;
    m_database = nullptr;
    database->removeSession(*this);
    // The last session out removes the database from the list.
    if (database->unused())
        list.remove(*database);
}

void LocalSession::createDatabase() {
    DatabaseList& list = DatabaseList::instance();
    Guard guard(list.lock());
    // A database already in the list, open through any session, cannot be created again.
    if (list.find(*this) != nullptr)
        throw Exception(error::kDatabaseAlreadyOpen);
    DiskDatabaseData& database = list.createFileDatabase(*this);
    // The created database is removed from the list whether creation succeeds or throws, so
    // creating never leaves it open.
    try {
        database.createDatabase();
    } catch (...) {
        list.remove(database);
        throw;
    }
    list.remove(database);
}

DatabaseData& LocalSession::attachedDatabase() {
    if (m_database != nullptr)
        return *m_database;
    // Unconnected, the database is found or created without registering this session with it.
    return DatabaseList::instance().findOrCreate(*this);
}

std::vector<std::string> LocalSession::tableNames() {
    DatabaseList& list = DatabaseList::instance();
    Guard guard(list.lock());
    // A file database's table list is read through a connection held only for this call and
    // dropped again, thrown or not. Memory and temporary databases answer through
    // attachedDatabase.
    if (m_database == nullptr && !isProcessDatabase()) {
        // A file's table list is read from the file: connect for the question.
        setConnected(true);
        try {
            std::vector<std::string> names = m_database->tableNames();
            setConnected(false);
            return names;
        } catch (...) {
            setConnected(false);
            throw;
        }
    }
    return attachedDatabase().tableNames();
}

bool LocalSession::tableExists(std::string_view name) {
    // Names are compared upper-cased, so "orders" finds a table "ORDERS".
    const std::string wanted = upperCase(name);
    const std::vector<std::string> names = tableNames();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return upperCase(n) == wanted; });
}

bool LocalSession::repairMode() const {
    const auto* file = dynamic_cast<const DiskDatabaseData*>(m_database);
    return file != nullptr && file->repairMode();
}

void LocalSession::setRepairMode(bool on) {
    if (auto* file = dynamic_cast<DiskDatabaseData*>(m_database))
        file->setRepairMode(on);
}

void LocalSession::flushFileBuffers() {
    if (m_database != nullptr)
        m_database->flushFileBuffers();
}

void LocalSession::truncateFreeSpace() {
    if (auto* file = dynamic_cast<DiskDatabaseData*>(m_database))
        file->truncateFreeSpace();
}

void LocalSession::commit(bool flush) {
    // Commit and rollback outside a transaction throw. Without a database the flag is still
    // cleared; when applying or cancelling throws, it stays set.
    if (!m_inTransaction)
        throw Exception(error::kNotInTransaction);
    if (m_database != nullptr)
        m_database->applyChanges(m_sessionId, flush);
    m_inTransaction = false;
}

void LocalSession::rollback() {
    if (!m_inTransaction)
        throw Exception(error::kNotInTransaction);
    if (m_database != nullptr)
        m_database->cancelChanges(m_sessionId);
    m_inTransaction = false;
}

void LocalSession::addNamedObject(std::unique_ptr<SessionNamedObject> object) {
    const int32_t id = object->objectId;
    const std::string name = upperCase(object->name);
    // An entry with the same id replaces the old one; an id of -1 matches by upper-cased name
    // instead, so "Seq" replaces "SEQ".
    std::erase_if(m_namedObjects, [&](const std::unique_ptr<SessionNamedObject>& existing) {
        return id != -1 ? existing->objectId == id : upperCase(existing->name) == name;
    });
    m_namedObjects.push_back(std::move(object));
}

SessionNamedObject* LocalSession::findNamedObject(std::string_view name) const {
    const std::string wanted = upperCase(name);
    for (const auto& object : m_namedObjects) {
        if (upperCase(object->name) == wanted)
            return object.get();
    }
    return nullptr;
}

SessionNamedObject* LocalSession::findNamedObjectById(int32_t objectId) const {
    for (const auto& object : m_namedObjects) {
        if (object->objectId == objectId)
            return object.get();
    }
    return nullptr;
}

void LocalSession::removeNamedObject(int32_t objectId) {
    std::erase_if(m_namedObjects,
                  [&](const std::unique_ptr<SessionNamedObject>& object) { return object->objectId == objectId; });
}

std::optional<int64_t> LocalSession::lastValue(int32_t fieldObjectId) const {
    // Empty when no object has the id, or when the object with it is not a sequence value.
    if (const auto* value = dynamic_cast<const SessionSequenceValue*>(findNamedObjectById(fieldObjectId)))
        return value->value;
    return std::nullopt;
}

void LocalSession::setLastValue(int32_t fieldObjectId, int64_t value) {
    // Stored through addNamedObject, so a newer value for the same field id replaces the older
    // one.
    auto object = std::make_unique<SessionSequenceValue>();
    object->objectId = fieldObjectId;
    object->value = value;
    addNamedObject(std::move(object));
}

}  // namespace rk
