// The catalogue table through Reelkeep's local cursor and in SQLite.
#include "catalogue_engines.h"

#include <stdexcept>

#include "engine/base/exception.h"
#include "engine/table/record_format.h"
#include "engine/types/value_buffer.h"

namespace rk::bench {
namespace {

// The table and index names written by create() and looked up again by the opened catalogue;
// orderBy() selects indexes by these names, so both sides must use the same strings.
constexpr const char* kTableName = "Details";
constexpr const char* kTitleIndexName = "ByTitle";
constexpr const char* kTitleNoCaseIndexName = "ByTitleNoCase";

// Text leaves the switch and falls through to the final return, so Text becomes String, as does
// any value for which the switch does not return.
ColumnType columnTypeOf(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Memo:
            return ColumnType::Memo;
        case ColumnKind::Logical:
            return ColumnType::Logical;
        case ColumnKind::Text:
            break;
    }
    return ColumnType::String;
}

// Copies `value` into `scratch` with a terminating zero, as the record format takes text.
const char* zeroTerminated(std::string& scratch, std::string_view value) {
    // The caller reuses one scratch string across values, so each returned pointer is usable only
    // until scratch is next assigned.
    scratch.assign(value);
    return scratch.c_str();
}

std::string_view columnText(sqlite3_stmt* statement, int column) {
    // sqlite3_column_text gives null for a NULL column, which becomes an empty view, matching the
    // data's rule that empty stands for NULL; the view points into the statement's row and is
    // valid only until the statement steps, resets or is finalized.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

}  // namespace

// --- Reelkeep ------------------------------------------------------------------------------

namespace {

// The catalogue program's session on a file: single-user, not exclusive.
std::unique_ptr<LocalSession> catalogueSession(const std::string& path) {
    // Each call makes a new session: create() uses one only for the creation, and the constructor
    // keeps its own in m_session.
    auto session = std::make_unique<LocalSession>();
    session->setDatabaseName("catalogue");
    session->setDatabaseFileName(path);
    session->setSessionName("rkbench");
    return session;
}

}  // namespace

void OurCatalogue::create(const std::string& path, bool indexCategory, bool indexTitleNoCase) {
    // Fields are added in detailsColumns() order, so field n is catalogue column n; insert(),
    // textOf() and the filter callback pass column numbers straight to the cursor on that basis.
    FieldDefs fields;
    for (const DetailsColumn& column : detailsColumns()) {
        FieldDef& field = fields.createAndAdd();
        field.setName(column.name);
        field.setDataType(columnTypeOf(column.kind), column.size);
        // Only the memo column gets compression settings; its blob stream in insert() compresses
        // with them.
        if (column.kind == ColumnKind::Memo) {
            field.setBlobCompressionAlgorithm(kSummaryAlgorithm);
            field.setBlobCompressionMode(kSummaryMode);
        }
    }
    fields.calculateOffsets();
    IndexDefs indexes;
    IndexDef& byTitle = indexes.createAndAdd();
    byTitle.setName(kTitleIndexName);
    // ByTitle is always made: the constructor refuses a file without it, and findTitle() and
    // firstByTitle() order by it.
    byTitle.setColumns({detailsColumns()[kTitleColumn].name}, {"ASC"}, {"CASE"});
    if (indexCategory) {
        IndexDef& byCategory = indexes.createAndAdd();
        byCategory.setName("ByCategory");
        byCategory.setColumns({detailsColumns()[kCategoryColumn].name}, {"ASC"}, {"CASE"});
    }
    if (indexTitleNoCase) {
        IndexDef& noCase = indexes.createAndAdd();
        noCase.setName(kTitleNoCaseIndexName);
        // The same Title column with NO_CASE; locateTitlePrefix() switches to this index and needs
        // the file to have been made with indexTitleNoCase.
        noCase.setColumns({detailsColumns()[kTitleColumn].name}, {"ASC"}, {"NO_CASE"});
    }
    ConstraintDefs constraints;
    // Title is the only NOT NULL column, as on the SQLite side.
    constraints.addNotNull().setTargetName(detailsColumns()[kTitleColumn].name);

    std::unique_ptr<LocalSession> session = catalogueSession(path);
    // The file is created before the cursor can make the table in it; session and cursor are
    // dropped at the end of the call.
    session->createDatabase();
    LocalCursor creator(*session, kTableName);
    creator.createTable(fields, indexes, constraints);
}

OurCatalogue::OurCatalogue(const std::string& path) : m_session(catalogueSession(path)) {
    // The index check and the buffer allocations come only after open() and loadFieldDefs().
    m_session->setConnected(true);
    m_cursor = std::make_unique<LocalCursor>(*m_session, kTableName);
    m_cursor->open();
    m_cursor->loadFieldDefs();
    if (m_cursor->indexDefs().findByName(kTitleIndexName) == nullptr)
        throw std::runtime_error("the catalogue has no title index");
    // One record buffer is bound to the cursor for its lifetime; every read and insert goes
    // through it, and textOf() reads values straight out of it.
    m_buffer = m_cursor->allocRecordBuffer();
    m_cursor->setRecordBuffer(m_buffer.bytes());
    m_searchKey = m_cursor->allocKeyBuffer();
}

OurCatalogue::~OurCatalogue() {
    // The buffer is freed through the cursor while it still exists, then the cursor is dropped
    // before the session it was made on.
    m_cursor->freeRecordBuffer(m_buffer);
    m_cursor.reset();
    m_session.reset();
}

void OurCatalogue::orderBy(std::string_view index) {
    // setIndexName is skipped when the cursor already uses that index, so repeated look-ups on one
    // index do not set it again; "" means physical order.
    if (m_cursor->indexName() != index)
        m_cursor->setIndexName(index);
}

void OurCatalogue::insert(const CatalogueEntry& entry) {
    LocalCursor& cursor = *m_cursor;
    const std::span<uint8_t> record = m_buffer.bytes();
    // Each entry starts from a freshly initialised record in the shared buffer; text and memo
    // columns whose value is empty are never set, which is how NULL is stored.
    cursor.initRecord(record, true);
    cursor.beginInsert();
    std::string scratch;
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        const std::string_view value = entry.value(column);
        switch (detailsColumns()[static_cast<size_t>(column)].kind) {
            case ColumnKind::Text:
                if (!value.empty())
                    cursor.setFieldData(column, zeroTerminated(scratch, value), record);
                break;
            case ColumnKind::Logical: {
                // The logical value is handed over as a 16-bit 0 or 1.
                const uint16_t marked = entry.marked() ? 1 : 0;
                cursor.setFieldData(column, &marked, record);
                break;
            }
            case ColumnKind::Memo:
                if (!value.empty()) {
                    // The memo is written through a blob stream on this column and closed before
                    // the next column; compression follows the field's settings from create().
                    LocalBlobStream* memo = cursor.openBlob(true, false, column, BlobStreamMode::Write, false);
                    memo->write(value.data(), static_cast<int64_t>(value.size()));
                    cursor.closeBlob(column);
                }
                break;
        }
    }
    // A refused post is reported through resultCode() rather than an exception here, so it is
    // turned into a runtime_error carrying the cursor's message.
    cursor.post(true);
    if (cursor.resultCode() != EditResult::Ok)
        throw std::runtime_error("an entry was refused: " + cursor.resultMessage());
}

void OurCatalogue::commit() {
    m_session->commit(true);
}

bool OurCatalogue::findTitle(std::string_view title) {
    LocalCursor& cursor = *m_cursor;
    orderBy(kTitleIndexName);
    std::string scratch;
    // The key buffer is cleared, given the title in the Title field, and declared a one-field key
    // before the equal search; getRecord(Current) then loads the found entry into the record
    // buffer so currentId() can read it.
    cursor.initKeyBuffer(m_searchKey.bytes());
    cursor.setFieldData(kTitleColumn, zeroTerminated(scratch, title), m_searchKey.bytes());
    cursor.setSearchKey(m_searchKey.bytes(), 1);
    if (!cursor.findKey(ScanKind::Equal))
        return false;
    return cursor.getRecord(NavigationDirection::Current) == NavigationResult::Found;
}

int64_t OurCatalogue::countCategory(std::string_view category) {
    LocalCursor& cursor = *m_cursor;
    // The callback reads Category straight from each record span the cursor hands it, through a
    // RecordFormat of the table's fields.
    const RecordFormat format(cursor.tableFields());
    std::string wanted(category);
    // The key spans size + 1 bytes so the terminating zero is included, as text is stored
    // zero-terminated; `wanted` and `format` are captured by reference and outlive the callback
    // only because it is removed before return.
    const ValueRef key{
        StorageType::String, {reinterpret_cast<const uint8_t*>(wanted.c_str()), wanted.size() + 1}, false};
    orderBy("");
    cursor.setFilterCallback([&](std::span<const uint8_t> record, const RecordId&) {
        const ValueRef value{StorageType::String, format.slot(record, kCategoryColumn),
                             format.isNull(record, kCategoryColumn)};
        return compareValues(value, key) == CompareResult::Equal;
    });
    int64_t count = 0;
    // The callback captures locals by reference, so it is cleared on both the exception path and
    // the normal path.
    try {
        count = cursor.getRecordCount();
    } catch (...) {
        cursor.setFilterCallback({});
        throw;
    }
    cursor.setFilterCallback({});
    return count;
}

void OurCatalogue::walkFiltered(const std::string& filter, std::vector<std::string>& ids) {
    LocalCursor& cursor = *m_cursor;
    orderBy("");
    // A filter text parsed by the cursor, walked in physical order and cleared on every exit, like
    // the callback in countCategory().
    cursor.setFilter(filter, false, false);
    ids.clear();
    try {
        // first() then getRecord(Next) yields the first passing entry, as in firstByTitle(); each
        // ID is copied out while its record is still in the buffer.
        cursor.first();
        while (cursor.getRecord(NavigationDirection::Next) == NavigationResult::Found)
            ids.emplace_back(currentId());
    } catch (...) {
        cursor.clearFilter();
        throw;
    }
    cursor.clearFilter();
}

void OurCatalogue::selectIds(const std::string& filter, std::vector<std::string>& ids) {
    walkFiltered(filter, ids);
}

void OurCatalogue::categoryIds(std::string_view category, std::vector<std::string>& ids) {
    // Builds the filter text "<Category column name> = '<category>'", for example ending in =
    // 'Drama' for kCountedCategory.
    walkFiltered(std::string(detailsColumns()[kCategoryColumn].name) + " = '" + std::string(category) + "'", ids);
}

std::string_view OurCatalogue::locateTitlePrefix(std::string_view prefix) {
    LocalCursor& cursor = *m_cursor;
    orderBy(kTitleNoCaseIndexName);
    Variant key;
    // The prefix is the only key value; on success the returned ID is a view into the record
    // buffer, valid until the cursor reads another record.
    key.setAsString(prefix);
    if (!cursor.locate(detailsColumns()[kTitleColumn].name, std::span<const Variant>(&key, 1), true, true))
        return {};
    return currentId();
}

EntryRead OurCatalogue::firstByTitle() {
    LocalCursor& cursor = *m_cursor;
    orderBy(kTitleIndexName);
    // first() followed by getRecord(Next) lands on the first entry in ByTitle order; an empty
    // table gives no record.
    cursor.first();
    if (cursor.getRecord(NavigationDirection::Next) != NavigationResult::Found)
        throw std::runtime_error("the catalogue is empty");
    return readCurrent();
}

int64_t OurCatalogue::recordCount() {
    return m_cursor->getRecordCount();
}

std::string_view OurCatalogue::textOf(int column) {
    const std::span<const uint8_t> record = m_buffer.bytes();
    if (isFieldNull(record, column))
        return {};
    // A zero-terminated text at the field's offset in the record buffer, its length found by the
    // const char* constructor; the view changes when the cursor reads another record.
    return reinterpret_cast<const char*>(record.data() + m_cursor->tableFields()[column].memoryOffset());
}

std::string_view OurCatalogue::currentId() {
    return textOf(kIdColumn);
}

EntryRead OurCatalogue::readCurrent() {
    // Title and ID are copied out of the buffer; summaryLength stays 0 when Summary is null.
    EntryRead read{std::string(textOf(kTitleColumn)), std::string(textOf(kIdColumn)), 0};
    LocalCursor& cursor = *m_cursor;
    if (!isFieldNull(m_buffer.bytes(), kSummaryColumn)) {
        LocalBlobStream* memo = cursor.openBlob(false, false, kSummaryColumn, BlobStreamMode::Read, true);
        if (memo == nullptr)
            throw std::runtime_error("the summary cannot be read");
        // The whole memo is read into a buffer of its reported size; summaryLength is what read()
        // returned, and the text itself is then discarded.
        std::string summary(static_cast<size_t>(memo->size()), '\0');
        read.summaryLength = memo->read(summary.data(), static_cast<int64_t>(summary.size()));
        cursor.closeBlob(kSummaryColumn);
    }
    return read;
}

// --- SQLite --------------------------------------------------------------------------------

void SqliteCatalogue::create(const std::string& path, bool indexCategory, bool indexTitleNoCase) {
    std::string sql = "CREATE TABLE details(";
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        sql += column == 0 ? "" : ", ";
        sql += detailsColumns()[static_cast<size_t>(column)].name;
        // Every column is declared TEXT whatever its kind, so the logical column's integers are
        // stored under TEXT affinity.
        sql += column == kTitleColumn ? " TEXT NOT NULL" : " TEXT";
    }
    sql += ")";
    SqliteDb db(path);
    db.exec(sql);
    db.exec("CREATE INDEX details_title ON details(title)");
    if (indexCategory)
        db.exec("CREATE INDEX details_category ON details(category)");
    if (indexTitleNoCase)
        db.exec("CREATE INDEX details_title_nocase ON details(title COLLATE NOCASE)");
    db.close();
}

SqliteCatalogue::SqliteCatalogue(const std::string& path) : m_db(path, SQLITE_OPEN_READWRITE) {
    // Parameters are numbered so ?n binds column n - 1: "INSERT INTO details VALUES(?1, ?2, ...,
    // ?32)".
    std::string insert = "INSERT INTO details VALUES(";
    for (int column = 0; column < kDetailsColumnCount; ++column)
        insert += (column == 0 ? "?" : ", ?") + std::to_string(column + 1);
    insert += ")";
    // These statements are prepared once and reused; selectIds() and firstByTitle() prepare their
    // own per call.
    m_insert = std::make_unique<SqliteStatement>(m_db, insert);
    m_find = std::make_unique<SqliteStatement>(m_db, "SELECT * FROM details WHERE title = ?1");
    m_count = std::make_unique<SqliteStatement>(m_db, "SELECT count(*) FROM details WHERE category = ?1");
    m_categoryIds = std::make_unique<SqliteStatement>(m_db, "SELECT id FROM details WHERE category = ?1");
    m_prefix = std::make_unique<SqliteStatement>(
        m_db, "SELECT id FROM details WHERE title LIKE ?1 ORDER BY title COLLATE NOCASE LIMIT 1");
}

void SqliteCatalogue::insert(const CatalogueEntry& entry) {
    sqlite3_stmt* statement = m_insert->get();
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        const std::string_view value = entry.value(column);
        // Empty values become NULL; SQLITE_STATIC means the entry's text is not copied, which
        // holds only because step() runs before this call returns.
        if (detailsColumns()[static_cast<size_t>(column)].kind == ColumnKind::Logical)
            sqlite3_bind_int(statement, column + 1, entry.marked() ? 1 : 0);
        else if (value.empty())
            sqlite3_bind_null(statement, column + 1);
        else
            sqlite3_bind_text(statement, column + 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    // reset() readies the statement for the next entry; the old bindings are all overwritten then.
    m_insert->step();
    m_insert->reset();
}

bool SqliteCatalogue::findTitle(std::string_view title) {
    // The row of the last look-up stays readable until the next one.
    m_find->reset();
    // Cleared first so that a miss leaves no ID from the earlier row, which reset() has already
    // invalidated.
    m_currentId = {};
    sqlite3_bind_text(m_find->get(), 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
    if (!m_find->step())
        return false;
    m_currentId = columnText(m_find->get(), kIdColumn);
    return true;
}

int64_t SqliteCatalogue::countCategory(std::string_view category) {
    sqlite3_bind_text(m_count->get(), 1, category.data(), static_cast<int>(category.size()), SQLITE_STATIC);
    if (!m_count->step())
        throw std::runtime_error("SQLite: no count");
    // count(*) yields exactly one row, read before reset() releases it.
    const int64_t count = sqlite3_column_int64(m_count->get(), 0);
    m_count->reset();
    return count;
}

void SqliteCatalogue::categoryIds(std::string_view category, std::vector<std::string>& ids) {
    sqlite3_stmt* statement = m_categoryIds->get();
    sqlite3_bind_text(statement, 1, category.data(), static_cast<int>(category.size()), SQLITE_STATIC);
    ids.clear();
    // Each ID is copied into a string because the next step invalidates the column's text.
    while (m_categoryIds->step())
        ids.emplace_back(columnText(statement, 0));
    m_categoryIds->reset();
}

std::string_view SqliteCatalogue::locateTitlePrefix(std::string_view prefix) {
    sqlite3_stmt* statement = m_prefix->get();
    // The pattern a parameter of its own, so that the NOCASE index can bound it.
    m_pattern.assign(prefix);
    m_pattern += '%';
    sqlite3_bind_text(statement, 1, m_pattern.data(), static_cast<int>(m_pattern.size()), SQLITE_STATIC);
    m_prefixId.clear();
    if (m_prefix->step())
        m_prefixId = columnText(statement, 0);
    m_prefix->reset();
    return m_prefixId;
}

void SqliteCatalogue::selectIds(const std::string& where, std::vector<std::string>& ids) {
    // The where text is pasted into the SQL and prepared anew; the statement is finalized when
    // `select` goes out of scope.
    SqliteStatement select(m_db, "SELECT id FROM details WHERE " + where);
    ids.clear();
    while (select.step())
        ids.emplace_back(columnText(select.get(), 0));
}

EntryRead SqliteCatalogue::firstByTitle() {
    SqliteStatement first(m_db, "SELECT * FROM details ORDER BY title LIMIT 1");
    if (!first.step())
        throw std::runtime_error("the catalogue is empty");
    // The summary length here is the byte length of the summary column's text, 0 when it is NULL.
    return {std::string(columnText(first.get(), kTitleColumn)), std::string(columnText(first.get(), kIdColumn)),
            static_cast<int64_t>(columnText(first.get(), kSummaryColumn).size())};
}

}  // namespace rk::bench
