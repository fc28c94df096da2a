// The catalogue table in Reelkeep's table layer and in SQLite.
#include "catalogue_engines.h"

#include <stdexcept>

#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/types/value_buffer.h"

namespace rk::bench {
namespace {

constexpr const char* kTableName = "Details";
constexpr const char* kTitleIndexName = "ByTitle";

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

void fillNullRecord(std::span<uint8_t> record, int32_t nullFlagsSize) {
    std::fill(record.begin(), record.end(), uint8_t{0});
    std::fill(record.begin(), record.begin() + nullFlagsSize, uint8_t{0xFF});
}

// Copies `value` into `scratch` with a terminating zero, as the record format takes text.
const char* zeroTerminated(std::string& scratch, std::string_view value) {
    scratch.assign(value);
    return scratch.c_str();
}

std::string_view columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

}  // namespace

// --- The cursor ----------------------------------------------------------------------------

void CatalogueCursor::open(DatabaseData& database, std::string_view name) {
    auto& table = static_cast<DiskTableData&>(database.getTableData(name));
    table.addCursor(*this);
    m_table = &table;
    m_buffer.resize(static_cast<size_t>(table.fieldDefs().memoryRecordSize()));
    fillNullRecord(m_buffer, table.fieldDefs().nullFlagsSize());
    m_state.recordBuffer = m_buffer;
    m_state.bof = true;
    m_state.eof = false;
}

void CatalogueCursor::close() {
    if (m_table == nullptr)
        return;
    m_table->beforeWrite(m_buffer);
    m_table->removeCursor(*this);
    m_table = nullptr;
}

std::optional<CursorColumn> CatalogueCursor::findColumn(std::string_view, std::string_view name) const {
    const FieldDefs& fields = m_table->fieldDefs();
    const int index = fields.indexOfName(name);
    if (index < 0)
        return std::nullopt;
    return CursorColumn{&fields[index], index};
}

bool CatalogueCursor::isFieldNull(std::span<const uint8_t> record, int32_t fieldNo) const {
    return rk::isFieldNull(record, fieldNo);
}

void CatalogueCursor::readBlob(std::span<const uint8_t>, int32_t, Variant&) const {
    throw std::logic_error("the search workloads filter no memo");
}

int32_t CatalogueCursor::recordSize() const {
    return m_table->fieldDefs().memoryRecordSize();
}

int64_t CatalogueCursor::rowNumber() {
    const int64_t number = m_table ? m_table->getRecNo(*this) : -1;
    return number < 0 ? 0 : number;
}

void CatalogueCursor::writeField(std::span<uint8_t> record, int32_t fieldNo, const Variant& value) const {
    const FieldDef& field = m_table->fieldDefs()[fieldNo];
    const std::span<uint8_t> slot =
        record.subspan(static_cast<size_t>(field.memoryOffset()), static_cast<size_t>(field.memoryDataSize()));
    std::fill(slot.begin(), slot.end(), uint8_t{0});
    setFieldNull(record, fieldNo, value.isNull());
    if (value.isNull())
        return;
    Variant converted = value;
    converted.convertTo(field.dataType());
    const auto bytes = converted.bytes();
    std::copy_n(bytes.begin(), std::min(bytes.size(), slot.size()), slot.begin());
}

void CatalogueCursor::clearBuffer() {
    m_table->beforeWrite(m_buffer);
    fillNullRecord(m_buffer, m_table->fieldDefs().nullFlagsSize());
}

// --- Reelkeep ------------------------------------------------------------------------------

void OurCatalogue::create(const std::string& path, bool indexCategory) {
    DiskDatabaseData maker(path);
    maker.createDatabase();

    FieldDefs fields;
    for (const DetailsColumn& column : detailsColumns()) {
        FieldDef& field = fields.createAndAdd();
        field.setName(column.name);
        field.setDataType(columnTypeOf(column.kind), column.size);
        if (column.kind == ColumnKind::Memo) {
            field.setBlobCompressionAlgorithm(kSummaryAlgorithm);
            field.setBlobCompressionMode(kSummaryMode);
        }
    }
    fields.calculateOffsets();
    IndexDefs indexes;
    IndexDef& byTitle = indexes.createAndAdd();
    byTitle.setName(kTitleIndexName);
    byTitle.setColumns({detailsColumns()[kTitleColumn].name}, {"ASC"}, {"CASE"});
    if (indexCategory) {
        IndexDef& byCategory = indexes.createAndAdd();
        byCategory.setName("ByCategory");
        byCategory.setColumns({detailsColumns()[kCategoryColumn].name}, {"ASC"}, {"CASE"});
    }
    ConstraintDefs constraints;
    constraints.addNotNull().setTargetName(detailsColumns()[kTitleColumn].name);

    CatalogueSession session;
    DiskDatabaseData database(path);
    database.addSession(session);
    try {
        CatalogueCursor creator(session);
        database.getTableData(kTableName).createTable(creator, fields, indexes, constraints);
    } catch (...) {
        database.removeSession(session);
        throw;
    }
    database.removeSession(session);
}

OurCatalogue::OurCatalogue(const std::string& path) : m_database(std::make_unique<DiskDatabaseData>(path)) {
    m_database->addSession(m_session);
    try {
        m_cursor = std::make_unique<CatalogueCursor>(m_session);
        m_cursor->open(*m_database, kTableName);
        const IndexDef* byTitle = m_cursor->table().indexDefs().findByName(kTitleIndexName);
        if (byTitle == nullptr)
            throw std::runtime_error("the catalogue has no title index");
        m_titleIndex = byTitle->objectId();
        m_probe.assign(m_cursor->buffer().begin(), m_cursor->buffer().end());
        RecordKeyRef& keys = m_cursor->table().indexManager().indexById(m_titleIndex).keyRef();
        m_storedKey.resize(static_cast<size_t>(keys.storedKeySize()));
        m_fullKey.resize(static_cast<size_t>(keys.fullKeySize()));
    } catch (...) {
        m_cursor.reset();
        m_database->removeSession(m_session);
        throw;
    }
}

OurCatalogue::~OurCatalogue() {
    m_cursor.reset();
    m_database->removeSession(m_session);
}

void OurCatalogue::insert(const CatalogueEntry& entry) {
    CatalogueCursor& cursor = *m_cursor;
    DiskTableData& table = cursor.table();
    const RecordFormat& format = table.format();
    cursor.clearBuffer();
    const std::span<uint8_t> record = cursor.buffer();
    std::string scratch;
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        const std::string_view value = entry.value(column);
        switch (detailsColumns()[static_cast<size_t>(column)].kind) {
            case ColumnKind::Text:
                if (!value.empty())
                    format.setFieldData(column, zeroTerminated(scratch, value), record);
                break;
            case ColumnKind::Logical: {
                const uint16_t marked = entry.marked() ? 1 : 0;
                format.setFieldData(column, &marked, record);
                break;
            }
            case ColumnKind::Memo:
                if (!value.empty()) {
                    OpenedBlobStream memo = table.openBlobStream(cursor, BlobStreamMode::Write, column);
                    memo.stream->write(value.data(), static_cast<int64_t>(value.size()));
                    table.readBlob(record, column, *memo.stream);
                }
                break;
        }
    }
    // What the cursor layer does before it writes a record.
    table.fieldManager().applyAutoinc(cursor.sequences(), record);
    table.constraintManager().checkRecord(table.indexManager(), cursor.sessionId(), record, true, true);
    if (!table.insertRecord(cursor))
        throw std::runtime_error("an entry was refused");
}

void OurCatalogue::commit() {
    m_database->applyChanges(m_session.sessionId(), true);
    m_session.transaction = false;
}

bool OurCatalogue::findTitle(std::string_view title) {
    CatalogueCursor& cursor = *m_cursor;
    DiskTableData& table = cursor.table();
    const int32_t session = cursor.sessionId();
    std::string scratch;
    table.format().setFieldData(kTitleColumn, zeroTerminated(scratch, title), m_probe);
    RecordIndex& index = table.indexManager().indexById(m_titleIndex);
    index.keyRef().makeStoredKey(m_probe.data(), m_storedKey.data());
    index.keyRef().makeFullKey(m_probe.data(), m_fullKey.data());
    KeyPath path;
    if (!index.tree().find(session, {m_storedKey.data(), nullptr, m_fullKey.data()}, SearchCondition::Equal, path,
                           error::kIndexNoRootSearch))
        return false;
    uint8_t ref[RecordId::kStoredSize];
    index.tree().readEntry(session, path, nullptr, ref);
    CursorState& state = cursor.state();
    state.indexId = m_titleIndex;
    state.position = RecordId::load(ref);
    state.bof = state.eof = false;
    return table.getRecord(cursor, NavigationDirection::Current) == NavigationResult::Found;
}

int64_t OurCatalogue::countCategory(std::string_view category) {
    CatalogueCursor& cursor = *m_cursor;
    const RecordFormat& format = cursor.table().format();
    std::string wanted(category);
    const ValueRef key{
        StorageType::String, {reinterpret_cast<const uint8_t*>(wanted.c_str()), wanted.size() + 1}, false};
    CursorState& state = cursor.state();
    state.filterCallback = [&](std::span<const uint8_t> record, const RecordId&) {
        const ValueRef value{StorageType::String, format.slot(record, kCategoryColumn),
                             format.isNull(record, kCategoryColumn)};
        return compareValues(value, key) == CompareResult::Equal;
    };
    state.bitmap.clear();
    state.indexId = -1;
    state.bof = true;
    state.eof = false;
    int64_t count = 0;
    try {
        while (cursor.table().getRecord(cursor, NavigationDirection::Next) == NavigationResult::Found)
            ++count;
    } catch (...) {
        state.filterCallback = nullptr;
        state.bitmap.clear();
        throw;
    }
    state.filterCallback = nullptr;
    state.bitmap.clear();
    return count;
}

void OurCatalogue::selectIds(const std::string& filter, std::vector<std::string>& ids) {
    CatalogueCursor& cursor = *m_cursor;
    Expression expression;
    expression.parseFilter(&cursor, filter, false, false);
    CursorState& state = cursor.state();
    state.filter = &expression;
    state.bitmap.clear();
    state.indexId = -1;
    state.bof = true;
    state.eof = false;
    ids.clear();
    const auto finish = [&] {
        state.filter = nullptr;
        state.bitmap.clear();
    };
    try {
        while (cursor.table().getRecord(cursor, NavigationDirection::Next) == NavigationResult::Found)
            ids.emplace_back(currentId());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

EntryRead OurCatalogue::firstByTitle() {
    CatalogueCursor& cursor = *m_cursor;
    CursorState& state = cursor.state();
    state.indexId = m_titleIndex;
    state.bof = true;
    state.eof = false;
    if (cursor.table().getRecord(cursor, NavigationDirection::Next) != NavigationResult::Found)
        throw std::runtime_error("the catalogue is empty");
    return readCurrent();
}

int64_t OurCatalogue::recordCount() {
    return m_cursor->table().getRecordCount(*m_cursor);
}

std::string_view OurCatalogue::textOf(int column) {
    const RecordFormat& format = m_cursor->table().format();
    const std::span<uint8_t> record = m_cursor->buffer();
    if (format.isNull(record, column))
        return {};
    return reinterpret_cast<const char*>(format.slot(record, column).data());
}

std::string_view OurCatalogue::currentId() {
    return textOf(kIdColumn);
}

EntryRead OurCatalogue::readCurrent() {
    EntryRead read{std::string(textOf(kTitleColumn)), std::string(textOf(kIdColumn)), 0};
    CatalogueCursor& cursor = *m_cursor;
    DiskTableData& table = cursor.table();
    if (!table.format().isNull(cursor.buffer(), kSummaryColumn)) {
        OpenedBlobStream memo = table.openBlobStream(cursor, BlobStreamMode::Read, kSummaryColumn);
        std::string summary(static_cast<size_t>(memo.stream->size()), '\0');
        read.summaryLength = memo.stream->read(summary.data(), static_cast<int64_t>(summary.size()));
        table.releaseBlobField(cursor.buffer(), kSummaryColumn);
    }
    return read;
}

// --- SQLite --------------------------------------------------------------------------------

void SqliteCatalogue::create(const std::string& path, bool indexCategory) {
    std::string sql = "CREATE TABLE details(";
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        sql += column == 0 ? "" : ", ";
        sql += detailsColumns()[static_cast<size_t>(column)].name;
        sql += column == kTitleColumn ? " TEXT NOT NULL" : " TEXT";
    }
    sql += ")";
    SqliteDb db(path);
    db.exec(sql);
    db.exec("CREATE INDEX details_title ON details(title)");
    if (indexCategory)
        db.exec("CREATE INDEX details_category ON details(category)");
    db.close();
}

SqliteCatalogue::SqliteCatalogue(const std::string& path) : m_db(path, SQLITE_OPEN_READWRITE) {
    std::string insert = "INSERT INTO details VALUES(";
    for (int column = 0; column < kDetailsColumnCount; ++column)
        insert += (column == 0 ? "?" : ", ?") + std::to_string(column + 1);
    insert += ")";
    m_insert = std::make_unique<SqliteStatement>(m_db, insert);
    m_find = std::make_unique<SqliteStatement>(m_db, "SELECT * FROM details WHERE title = ?1");
    m_count = std::make_unique<SqliteStatement>(m_db, "SELECT count(*) FROM details WHERE category = ?1");
}

void SqliteCatalogue::insert(const CatalogueEntry& entry) {
    sqlite3_stmt* statement = m_insert->get();
    for (int column = 0; column < kDetailsColumnCount; ++column) {
        const std::string_view value = entry.value(column);
        if (detailsColumns()[static_cast<size_t>(column)].kind == ColumnKind::Logical)
            sqlite3_bind_int(statement, column + 1, entry.marked() ? 1 : 0);
        else if (value.empty())
            sqlite3_bind_null(statement, column + 1);
        else
            sqlite3_bind_text(statement, column + 1, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    }
    m_insert->step();
    m_insert->reset();
}

bool SqliteCatalogue::findTitle(std::string_view title) {
    // The row of the last look-up stays readable until the next one.
    m_find->reset();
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
    const int64_t count = sqlite3_column_int64(m_count->get(), 0);
    m_count->reset();
    return count;
}

void SqliteCatalogue::selectIds(const std::string& where, std::vector<std::string>& ids) {
    SqliteStatement select(m_db, "SELECT id FROM details WHERE " + where);
    ids.clear();
    while (select.step())
        ids.emplace_back(columnText(select.get(), 0));
}

EntryRead SqliteCatalogue::firstByTitle() {
    SqliteStatement first(m_db, "SELECT * FROM details ORDER BY title LIMIT 1");
    if (!first.step())
        throw std::runtime_error("the catalogue is empty");
    return {std::string(columnText(first.get(), kTitleColumn)), std::string(columnText(first.get(), kIdColumn)),
            static_cast<int64_t>(columnText(first.get(), kSummaryColumn).size())};
}

}  // namespace rk::bench
