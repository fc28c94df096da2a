/*
 * Keeps a table's indexes in step with its records: it opens each index's RecordIndex on demand,
 * caches it by object id, builds new indexes over the session's records, and passes every record
 * insert, update and delete to each index the changing session maintains. Stored indexes use the
 * table's page manager. Temporary ones use a TemporaryPageManager made on first need, whose
 * changes settle() commits after each change. A stored index's version counts its changes, while a
 * temporary one's copies the table's change count, so refreshTemporaryIndexes() can spot and
 * rebuild the stale ones.
 */
#include "engine/table/index_manager.h"

#include "engine/base/exception.h"
#include "engine/os/system.h"

namespace rk {

IndexManager::IndexManager(IndexDefs& definitions, const FieldDefs& fields, PageManager& pages, TableRecords& records,
                           bool disableTempFiles)
    : m_definitions(definitions),
      m_fields(fields),
      m_pages(pages),
      m_records(records),
      m_disableTempFiles(disableTempFiles) {}

// Every temporary index shares one temporary page manager, created on the first temporary
// definition seen and kept for the manager's life.
PageManager& IndexManager::pagesFor(const IndexDef& definition) {
    if (!definition.temporary())
        return m_pages;
    if (!m_temporaryPages)
        m_temporaryPages = std::make_unique<TemporaryPageManager>(m_disableTempFiles);
    return *m_temporaryPages;
}

RecordIndex& IndexManager::indexById(int32_t indexId) {
    // An index already opened is returned from the cache; the reference stays valid until
    // closeIndex() erases it.
    if (auto it = m_open.find(indexId); it != m_open.end())
        return *it->second;
    const IndexDef* definition = m_definitions.findById(indexId);
    if (!definition)
        throw Exception(error::kIndexNotFound);
    // The tree gets the records as its key source, so truncated keys can be compared on their
    // whole values.
    auto index = std::make_unique<RecordIndex>(pagesFor(*definition), *definition, m_fields, &m_records);
    return *m_open.emplace(indexId, std::move(index)).first->second;
}

// Erasing an id that is not open does nothing.
void IndexManager::closeIndex(int32_t indexId) {
    m_open.erase(indexId);
}

IndexDef& IndexManager::addIndex(int32_t session, const IndexDef& definition, int32_t objectId) {
    // The new definition is the last one, which the failure path below relies on when it removes
    // index count() - 1.
    IndexDef& added = m_definitions.createAndAdd();
    try {
        added.assign(definition);
        added.setObjectId(objectId);
        // The definition must already carry objectId here, or indexById() would not find it.
        RecordIndex& index = indexById(objectId);
        const std::unique_ptr<RecordScanner> records = m_records.scan(session);
        index.build(session, added, records.get());
        // A temporary index's pages are committed only once the build succeeded.
        settle(added, session);
    } catch (...) {
        // The tree is closed before its definition goes, so no cached RecordIndex outlives the
        // definition it was made from.
        closeIndex(objectId);
        m_definitions.remove(m_definitions.count() - 1);
        throw;
    }
    return added;
}

void IndexManager::dropIndex(int32_t session, int32_t indexId) {
    RecordIndex& index = indexById(indexId);
    index.drop(session);
    // Settled while the tree is still open, since settle() reads the definition the RecordIndex
    // holds.
    settle(index.definition(), session);
    closeIndex(indexId);
    m_definitions.remove(m_definitions.indexOfId(indexId));
}

void IndexManager::emptyIndexes(int32_t session) {
    for (int i = 0; i < m_definitions.count(); ++i) {
        IndexDef& definition = m_definitions[i];
        // A definition without a root page has no tree to empty and is skipped, as in maintains().
        if (definition.rootPageNo() == kNoPage)
            continue;
        RecordIndex& index = indexById(definition.objectId());
        index.empty(session);
        settle(definition, session);
    }
}

void IndexManager::settle(const IndexDef& definition, int32_t session) {
    // A temporary index's pages are nobody else's: they need no transaction.
    if (definition.temporary() && m_temporaryPages)
        m_temporaryPages->applyChanges(session);
}

// True only for an index that has a root page and that is either stored or temporary and owned by
// `session`; other sessions' changes skip a temporary index, which then counts as stale.
bool IndexManager::maintains(const IndexDef& definition, int32_t session) const {
    return definition.rootPageNo() != kNoPage && (!definition.temporary() || definition.ownerSessionId() == session);
}

// A stored index at version 7 goes to 8; a temporary one takes the table's change count, so
// refreshTemporaryIndexes() sees it as current.
void IndexManager::advanceVersion(IndexDef& definition) {
    definition.setVersion(definition.temporary() ? m_records.changeCount() : definition.version() + 1);
}

void IndexManager::insertKeys(int32_t session, std::span<const uint8_t> record, const RecordId& id) {
    for (int i = 0; i < m_definitions.count(); ++i) {
        IndexDef& definition = m_definitions[i];
        if (!maintains(definition, session))
            continue;
        indexById(definition.objectId()).insertKey(session, record.data(), id);
        settle(definition, session);
        advanceVersion(definition);
    }
}

void IndexManager::updateKeys(int32_t session, std::span<const uint8_t> original, std::span<const uint8_t> edited,
                              const RecordId& id, int phase) {
    for (int i = 0; i < m_definitions.count(); ++i) {
        IndexDef& definition = m_definitions[i];
        if (!maintains(definition, session))
            continue;
        indexById(definition.objectId()).updateKey(session, original.data(), edited.data(), id, phase);
        settle(definition, session);
        // The version advances once per update, on phase 0, not once for each of the two phases.
        if (phase == 0)
            advanceVersion(definition);
    }
}

void IndexManager::deleteKeys(int32_t session, std::span<const uint8_t> record, const RecordId& id) {
    for (int i = 0; i < m_definitions.count(); ++i) {
        IndexDef& definition = m_definitions[i];
        if (!maintains(definition, session))
            continue;
        indexById(definition.objectId()).deleteKey(session, record.data(), id);
        settle(definition, session);
        advanceVersion(definition);
    }
}

std::pair<int32_t, bool> IndexManager::findOrCreateSortIndex(int32_t session,
                                                             const std::vector<std::string>& fieldNames,
                                                             const std::vector<std::string>& directions,
                                                             const std::vector<std::string>& caseOptions,
                                                             const std::function<int32_t()>& nextObjectId) {
    // A fitting index that already exists is reused, and no object id is drawn for it.
    const int32_t found = m_definitions.findIndexForSort(&fieldNames, &directions, &caseOptions, m_fields, session);
    if (found != -1)
        return {found, false};
    auto definition = std::make_unique<IndexDef>();
    std::string name;
    // Random suffixes below 1000000 are drawn until one names no existing definition.
    do {
        name = "TEMPORARY_INDEX_" + std::to_string(os::randomBelow(1000000));
    } while (m_definitions.findByName(name));
    definition->setName(name);
    definition->setTemporary(true);
    definition->setColumns(fieldNames, directions, caseOptions);
    definition->setOwnerSessionId(session);
    // Starting at the table's change count marks the new index as current, so the next refresh
    // does not rebuild it again.
    definition->setVersion(m_records.changeCount());
    // nextObjectId is called only when an index is actually created.
    const int32_t id = nextObjectId();
    addIndex(session, *definition, id);
    return {id, true};
}

bool IndexManager::refreshTemporaryIndexes(int32_t session) {
    // A refresh started while another is running, for example from a call made during a rebuild,
    // returns false without rebuilding.
    if (m_rebuilding)
        return false;
    m_rebuilding = true;
    bool rebuilt = false;
    try {
        for (int i = 0; i < m_definitions.count(); ++i) {
            IndexDef& definition = m_definitions[i];
            // Only this session's temporary indexes whose version differs from the table's change
            // count are rebuilt.
            if (!definition.temporary() || definition.ownerSessionId() != session ||
                definition.version() == m_records.changeCount())
                continue;
            RecordIndex& index = indexById(definition.objectId());
            const std::unique_ptr<RecordScanner> records = m_records.scan(session);
            // The tree is emptied and refilled with every record the session sees, not patched.
            index.empty(session);
            std::vector<uint8_t> record;
            RecordId id;
            while (records->nextRecord(record, id))
                index.insertKey(session, record.data(), id);
            settle(definition, session);
            definition.setVersion(m_records.changeCount());
            rebuilt = true;
        }
    } catch (...) {
        m_rebuilding = false;
        throw;
    }
    m_rebuilding = false;
    return rebuilt;
}

bool IndexManager::isKeyUnique(int32_t session, int32_t indexId, std::span<const uint8_t> record) {
    const IndexDef* definition = m_definitions.findById(indexId);
    if (!definition)
        throw Exception(error::kIndexNotFound);
    // An index that is neither unique nor primary accepts any key, and its tree is not opened.
    if (!definition->unique() && !definition->primary())
        return true;
    return indexById(indexId).isKeyUnique(session, record.data());
}

bool IndexManager::isKeyUniqueForUpdate(int32_t session, int32_t indexId, std::span<const uint8_t> original,
                                        std::span<const uint8_t> edited) {
    const IndexDef* definition = m_definitions.findById(indexId);
    if (!definition)
        throw Exception(error::kIndexNotFound);
    // Unlike isKeyUnique(), every index, unique or not, is asked its tree.
    return indexById(indexId).isKeyUniqueForUpdate(session, original.data(), edited.data());
}

}  // namespace rk
