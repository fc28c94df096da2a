/*
 * Holds each index's key columns and options, writes and reads them in stored form, and searches a
 * table's indexes for one whose leading columns give a wanted sort order. setColumns() builds
 * columns from three parallel string lists. findIndexForSort() takes lists of the same shape and
 * compares them, position by position, with each index's columns. Temporary indexes live only in
 * memory: loading resets the temporary, owner and version members, and IndexDefs::saveToStream()
 * skips temporary entries and counts only the rest.
 */
#include "engine/meta/index_def.h"

#include "engine/base/exception.h"
#include "engine/meta/stored_form.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

// Option texts are matched exactly, case included. setColumns() only tests for "DESC" and
// "NO_CASE", so any other text there gives an ascending, case-sensitive column. "ASC" and "CASE"
// matter only in findIndexForSort().
constexpr std::string_view kDescending = "DESC";
constexpr std::string_view kAscending = "ASC";
constexpr std::string_view kCaseSensitive = "CASE";
constexpr std::string_view kCaseInsensitive = "NO_CASE";

// The stored bytes of a column with an empty name: length, two flags, the indexed size.
constexpr int64_t kMinStoredColumnSize = 1 + 1 + 1 + 4;

}  // namespace

IndexColumn& IndexDef::column(int index) {
    // Both overloads are bounds-checked, since the const one forwards here.
    if (index < 0 || index >= columnCount())
        throw Exception(error::kDefinitionIndexOutOfBounds, index);
    return m_columns[static_cast<size_t>(index)];
}

const IndexColumn& IndexDef::column(int index) const {
    // The const_cast only reaches the shared bounds check; the reference returned is const again.
    return const_cast<IndexDef*>(this)->column(index);
}

void IndexDef::setColumnCount(int count) {
    // A negative count clears the list. New columns take IndexColumn's defaults.
    m_columns.resize(static_cast<size_t>(std::max(count, 0)));
}

void IndexDef::setColumns(const std::vector<std::string>& fieldNames, const std::vector<std::string>& directions,
                          const std::vector<std::string>& caseOptions) {
    // Every check, including each name's length, runs before m_columns is cleared, so a throw
    // leaves the old columns in place.
    if (fieldNames.size() != directions.size())
        throw Exception(error::kIndexColumnsDirections, fieldNames.size(), directions.size());
    if (fieldNames.size() != caseOptions.size())
        throw Exception(error::kIndexColumnsCaseOptions, fieldNames.size(), caseOptions.size());
    for (const auto& name : fieldNames)
        stored::checkName(name);
    m_columns.clear();
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        // For example, names {"A","B"}, directions {"DESC","ASC"} and case options
        // {"CASE","NO_CASE"} give a descending, case-sensitive A and an ascending,
        // case-insensitive B, each keying 20 bytes.
        m_columns.push_back(IndexColumn{.fieldName = fieldNames[i],
                                        .descending = directions[i] == kDescending,
                                        .caseInsensitive = caseOptions[i] == kCaseInsensitive,
                                        .maxIndexedSize = IndexColumn::kDefaultMaxIndexedSize});
    }
}

void IndexDef::setRootPageNo(int32_t pageNo) {
    // -1 means not built. Lower values are rejected and the old root is kept.
    if (pageNo < -1)
        throw Exception(error::kInvalidDefinitionValue, "root page number", pageNo);
    m_rootPageNo = pageNo;
}

void IndexDef::assign(const MetaObjectDef& other) {
    MetaObjectDef::assign(other);
    // The caller must pass an IndexDef; the cast is not checked.
    const auto& index = static_cast<const IndexDef&>(other);
    m_indexKind = index.m_indexKind;
    m_columns = index.m_columns;
    m_unique = index.m_unique;
    m_primary = index.m_primary;
    m_rootPageNo = index.m_rootPageNo;
    m_temporary = index.m_temporary;
    // The temporary state is copied too, so a copy of a temporary index stays bound to the same
    // session and version.
    m_ownerSessionId = index.m_ownerSessionId;
    m_version = index.m_version;
}

void IndexDef::saveToStream(Stream& stream) const {
    // Every column is checked before the header is written, so a bad column never leaves a partial
    // definition in the stream.
    for (const auto& column : m_columns) {
        stored::checkName(column.fieldName);
        if (column.maxIndexedSize < 1)
            throw Exception(error::kInvalidDefinitionValue, "maximum indexed size", column.maxIndexedSize);
    }
    MetaObjectDef::saveToStream(stream);
    stored::writeByte(stream, m_indexKind, error::kIndexWriteKind);
    stored::writeBool(stream, m_unique, error::kIndexWriteUnique);
    stored::writeBool(stream, m_primary, error::kIndexWritePrimary);
    // The column count is written before the root page, and loadFromStream() reads them in that
    // order.
    stored::writeInt32(stream, columnCount(), error::kIndexWriteColumnCount);
    stored::writeInt32(stream, m_rootPageNo, error::kIndexWriteRootPageNo);
    for (const auto& column : m_columns) {
        stored::writeName(stream, column.fieldName, error::kIndexWriteColumnName);
        stored::writeBool(stream, column.descending, error::kIndexWriteDescending);
        stored::writeBool(stream, column.caseInsensitive, error::kIndexWriteCaseInsensitive);
        stored::writeInt32(stream, column.maxIndexedSize, error::kIndexWriteMaxIndexedSize);
    }
}

void IndexDef::loadFromStream(Stream& stream) {
    MetaObjectDef::loadFromStream(stream);
    // Reset before reading, because these members are never stored.
    m_temporary = false;
    m_ownerSessionId = -1;
    m_version = 0;
    m_columns.clear();
    const uint8_t kind = stored::readByte(stream, error::kIndexReadKind);
    // Only kind 0 is accepted.
    if (kind != 0)
        stored::throwDamaged(error::kIndexBadKind, "index kind", kind, stream.position() - 1);
    m_indexKind = kind;
    m_unique = stored::readBool(stream, error::kIndexReadUnique);
    m_primary = stored::readBool(stream, error::kIndexReadPrimary);
    const int32_t columns = stored::readInt32(stream, error::kIndexReadColumnCount);
    // The count can only be checked after the root page has been read, so its position is kept to
    // report the error there.
    const int64_t countAt = stream.position() - 4;
    const int32_t rootPageNo = stored::readInt32(stream, error::kIndexReadRootPageNo);
    if (rootPageNo < -1)
        stored::throwDamaged(error::kIndexBadRootPageNo, "root page number", rootPageNo, stream.position() - 4);
    m_rootPageNo = rootPageNo;
    const int64_t left = stream.size() - stream.position();
    // Each column takes at least 7 stored bytes, so a damaged count fails here instead of after
    // many reads. For example, 20 bytes left allow at most 2 columns.
    if (columns < 0 || columns > left / kMinStoredColumnSize)
        stored::throwDamaged(error::kIndexBadColumnCount, "index column count", columns, countAt);
    for (int32_t i = 0; i < columns; ++i) {
        IndexColumn column;
        column.fieldName = stored::readName(stream, error::kIndexReadColumnNameLength, error::kIndexReadColumnName);
        column.descending = stored::readBool(stream, error::kIndexReadDescending);
        column.caseInsensitive = stored::readBool(stream, error::kIndexReadCaseInsensitive);
        column.maxIndexedSize = stored::readInt32(stream, error::kIndexReadMaxIndexedSize);
        // The same lower limit that saveToStream() enforces.
        if (column.maxIndexedSize < 1)
            stored::throwDamaged(error::kIndexBadMaxIndexedSize, "maximum indexed size", column.maxIndexedSize,
                                 stream.position() - 4);
        m_columns.push_back(std::move(column));
    }
}

int32_t IndexDefs::findIndexForSort(const std::vector<std::string>* fieldNames,
                                    const std::vector<std::string>* directions,
                                    const std::vector<std::string>* caseOptions, const FieldDefs& fields,
                                    int32_t sessionId) const {
    // Missing lists throw before the lengths are compared.
    if (!fieldNames)
        throw Exception(error::kSortFieldNamesMissing);
    if (!directions)
        throw Exception(error::kSortDirectionsMissing);
    if (!caseOptions)
        throw Exception(error::kSortCaseOptionsMissing);
    if (fieldNames->size() != directions->size())
        throw Exception(error::kSortListsDirections, fieldNames->size(), directions->size());
    if (fieldNames->size() != caseOptions->size())
        throw Exception(error::kSortListsCaseOptions, fieldNames->size(), caseOptions->size());

    // Per wanted position: the upper-cased name and whether the field holds text.
    std::vector<std::string> wanted;
    std::vector<bool> isText;
    for (const auto& name : *fieldNames) {
        wanted.push_back(upperCase(name));
        // Looked up by the name as given. A name with no field counts as not text, so "CASE"
        // imposes nothing at that position.
        const FieldDef* field = fields.fieldByName(name);
        isText.push_back(field && isStringType(field->dataType()));
    }
    for (int i = 0; i < count(); ++i) {
        const IndexDef& index = item(i);
        // An index shorter than the wanted list cannot give the order. A longer one qualifies by
        // its leading columns alone.
        if (static_cast<size_t>(index.columnCount()) < wanted.size())
            continue;
        if (index.temporary() && index.ownerSessionId() != sessionId)
            continue;
        bool fits = true;
        for (size_t k = 0; fits && k < wanted.size(); ++k) {
            const IndexColumn& column = index.columns()[k];
            const std::string& direction = (*directions)[k];
            const std::string& caseOption = (*caseOptions)[k];
            // A position fits when the names match ignoring case and no option contradicts the
            // column. "ASC" rejects a descending column, "DESC" an ascending one, "NO_CASE" a
            // case-sensitive one, and "CASE" a case-insensitive one, but only on a text field. For
            // example, "DESC" with "CASE" on a numeric field accepts any descending column.
            fits = upperCase(column.fieldName) == wanted[k] && !(direction == kAscending && column.descending) &&
                   !(direction == kDescending && !column.descending) &&
                   !(caseOption == kCaseSensitive && isText[k] && column.caseInsensitive) &&
                   !(caseOption == kCaseInsensitive && !column.caseInsensitive);
        }
        // The first fitting index in list order wins, even when a later one also fits.
        if (fits)
            return index.objectId();
    }
    // -1 means no index fits.
    return -1;
}

void IndexDefs::saveToStream(Stream& stream) const {
    // The count written covers only the indexes that are kept, so it is computed before the
    // definitions that follow it.
    int32_t kept = 0;
    for (int i = 0; i < count(); ++i)
        kept += item(i).temporary() ? 0 : 1;
    stored::writeInt32(stream, kept, error::kIndexDefsWriteCount);
    for (int i = 0; i < count(); ++i) {
        if (!item(i).temporary())
            item(i).saveToStream(stream);
    }
}

const ErrorDef& IndexDefs::countWriteError() const {
    return error::kIndexDefsWriteCount;
}

const ErrorDef& IndexDefs::countReadError() const {
    return error::kIndexDefsReadCount;
}

const ErrorDef& IndexDefs::badCountError() const {
    return error::kIndexDefsBadCount;
}

// The parts total 16 bytes, for an index with no columns.
int64_t IndexDefs::minStoredSize() const {
    // Header, kind, two flags, column count, root page.
    return 5 + 1 + 1 + 1 + 4 + 4;
}

}  // namespace rk
