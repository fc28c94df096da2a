/*
 * Saves and loads constraint definitions and copies them between lists. Not null and check
 * constraints store their three names behind one size byte, unique and primary keys behind
 * four-byte sizes, and SizedName bundles the errors each stored name raises so both forms share
 * readSizedName. ConstraintDefs writes its count, then a type byte before each constraint; loading
 * reads that byte, makes an empty constraint of that type through create() and lets it read the
 * rest. Each load reads fields in exactly the order the matching save wrote them.
 */
#include "engine/meta/constraint_def.h"

#include "engine/base/exception.h"
#include "engine/meta/stored_form.h"

namespace rk {

namespace {

// The members of one name stored behind a size: the errors of the size and of the name, and the
// damaged-size error.
struct SizedName {
    const ErrorDef& writeSize;
    const ErrorDef& writeName;
    const ErrorDef& readSize;
    const ErrorDef& readName;
    const ErrorDef& badSize;
    // The text passed to throwDamaged that names the damaged member.
    std::string_view what;
};

// Reads the stored name (length byte and characters) of `size` bytes whose size was read at
// `sizeAt`; the length byte must agree with the size.
std::string readSizedName(Stream& stream, int64_t size, int64_t sizeAt, const SizedName& member) {
    // The stored size counts the length byte too, so it runs from 1 for an empty name to
    // kMaxNameLength + 1; "ab" is stored as size 3: length byte 2, then 'a' and 'b'.
    if (size < 1 || size > static_cast<int64_t>(stored::kMaxNameLength) + 1)
        stored::throwDamaged(member.badSize, member.what, size, sizeAt);
    std::string bytes(static_cast<size_t>(size), '\0');
    stream.readExact(bytes.data(), size, member.readName);
    // The length byte must be one less than the size; a mismatch is reported as a damaged size at
    // the offset where the size was read.
    if (static_cast<uint8_t>(bytes[0]) != size - 1)
        stored::throwDamaged(member.badSize, member.what, size, sizeAt);
    // The leading length byte is dropped, leaving the characters.
    return bytes.substr(1);
}

// The size byte holds the stored size (length + 1) in eight bits, so a name of 255 bytes has the
// size byte 0.
void writeNameBehindByte(Stream& stream, const std::string& name, const SizedName& member) {
    stored::writeByte(stream, static_cast<uint8_t>(name.size() + 1), member.writeSize);
    stored::writeName(stream, name, member.writeName);
}

std::string readNameBehindByte(Stream& stream, const SizedName& member) {
    const uint8_t size = stored::readByte(stream, member.readSize);
    // A size byte of 0 is read as 256, undoing the wrap made when writing; the size sat one byte
    // before the current position.
    return readSizedName(stream, size == 0 ? 256 : size, stream.position() - 1, member);
}

void writeNameBehindInt(Stream& stream, const std::string& name, const SizedName& member) {
    stored::writeInt32(stream, static_cast<int32_t>(name.size() + 1), member.writeSize);
    stored::writeName(stream, name, member.writeName);
}

std::string readNameBehindInt(Stream& stream, const SizedName& member) {
    const int32_t size = stored::readInt32(stream, member.readSize);
    // The four-byte size ended at the current position, so it began 4 bytes earlier.
    return readSizedName(stream, size, stream.position() - 4, member);
}

// Not null and check constraints use these three; the kKey sets below carry the key-constraint
// errors for the same members, so a failure tells which stored form it came from.
const SizedName kScopeName{error::kConstraintWriteScopeNameSize, error::kConstraintWriteScopeName,
                           error::kConstraintReadScopeNameSize,  error::kConstraintReadScopeName,
                           error::kConstraintBadScopeNameSize,   "scope name size"};
const SizedName kTableName{error::kConstraintWriteTableNameSize, error::kConstraintWriteTableName,
                           error::kConstraintReadTableNameSize,  error::kConstraintReadTableName,
                           error::kConstraintBadTableNameSize,   "table name size"};
const SizedName kTargetName{error::kConstraintWriteTargetNameSize, error::kConstraintWriteTargetName,
                            error::kConstraintReadTargetNameSize,  error::kConstraintReadTargetName,
                            error::kConstraintBadTargetNameSize,   "target name size"};
const SizedName kKeyScopeName{error::kKeyConstraintWriteScopeNameSize, error::kKeyConstraintWriteScopeName,
                              error::kKeyConstraintReadScopeNameSize,  error::kKeyConstraintReadScopeName,
                              error::kKeyConstraintBadScopeNameSize,   "scope name size"};
const SizedName kKeyTableName{error::kKeyConstraintWriteTableNameSize, error::kKeyConstraintWriteTableName,
                              error::kKeyConstraintReadTableNameSize,  error::kKeyConstraintReadTableName,
                              error::kKeyConstraintBadTableNameSize,   "table name size"};
const SizedName kKeyTargetName{error::kKeyConstraintWriteTargetNameSize, error::kKeyConstraintWriteTargetName,
                               error::kKeyConstraintReadTargetNameSize,  error::kKeyConstraintReadTargetName,
                               error::kKeyConstraintBadTargetNameSize,   "target name size"};
const SizedName kKeyColumnName{error::kKeyConstraintWriteColumnNameSize, error::kKeyConstraintWriteColumnName,
                               error::kKeyConstraintReadColumnNameSize,  error::kKeyConstraintReadColumnName,
                               error::kKeyConstraintBadColumnNameSize,   "key column name size"};

// The stored bytes of a key column with an empty name: field id, size, length byte.
constexpr int64_t kMinStoredKeyColumnSize = 4 + 4 + 1;

}  // namespace

void ConstraintDef::setScopeName(std::string_view name) {
    // checkName throws for a name too long to store, before the member changes, so a failed set
    // keeps the old name.
    stored::checkName(name);
    m_scopeName = name;
}

void ConstraintDef::setTableName(std::string_view name) {
    stored::checkName(name);
    m_tableName = name;
}

void ConstraintDef::setTargetName(std::string_view name) {
    stored::checkName(name);
    m_targetName = name;
}

void ConstraintDef::assign(const MetaObjectDef& other) {
    MetaObjectDef::assign(other);
    // The cast assumes `other` is a ConstraintDef; the base part was copied just above.
    const auto& constraint = static_cast<const ConstraintDef&>(other);
    m_scopeName = constraint.m_scopeName;
    m_scopeId = constraint.m_scopeId;
    m_tableName = constraint.m_tableName;
    m_tableId = constraint.m_tableId;
    m_targetName = constraint.m_targetName;
    m_targetId = constraint.m_targetId;
}

void ConstraintDef::saveToStream(Stream& stream) const {
    // Order is base header, three ids, three names; loadFromStream reads them back in the same
    // order.
    MetaObjectDef::saveToStream(stream);
    stored::writeInt32(stream, m_scopeId, error::kConstraintWriteScopeId);
    stored::writeInt32(stream, m_tableId, error::kConstraintWriteTableId);
    stored::writeInt32(stream, m_targetId, error::kConstraintWriteTargetId);
    writeNameBehindByte(stream, m_scopeName, kScopeName);
    writeNameBehindByte(stream, m_tableName, kTableName);
    writeNameBehindByte(stream, m_targetName, kTargetName);
}

void ConstraintDef::loadFromStream(Stream& stream) {
    MetaObjectDef::loadFromStream(stream);
    m_scopeId = stored::readInt32(stream, error::kConstraintReadScopeId);
    m_tableId = stored::readInt32(stream, error::kConstraintReadTableId);
    m_targetId = stored::readInt32(stream, error::kConstraintReadTargetId);
    m_scopeName = readNameBehindByte(stream, kScopeName);
    m_tableName = readNameBehindByte(stream, kTableName);
    m_targetName = readNameBehindByte(stream, kTargetName);
}

void ConstraintDef::saveWideNames(Stream& stream) const {
    // MetaObjectDef's form is called directly here, not ConstraintDef's, so the ids and names are
    // written only once, in their wide form.
    MetaObjectDef::saveToStream(stream);
    stored::writeInt32(stream, m_scopeId, error::kKeyConstraintWriteScopeId);
    stored::writeInt32(stream, m_tableId, error::kKeyConstraintWriteTableId);
    stored::writeInt32(stream, m_targetId, error::kKeyConstraintWriteTargetId);
    writeNameBehindInt(stream, m_scopeName, kKeyScopeName);
    writeNameBehindInt(stream, m_tableName, kKeyTableName);
    writeNameBehindInt(stream, m_targetName, kKeyTargetName);
}

void ConstraintDef::loadWideNames(Stream& stream) {
    MetaObjectDef::loadFromStream(stream);
    m_scopeId = stored::readInt32(stream, error::kKeyConstraintReadScopeId);
    m_tableId = stored::readInt32(stream, error::kKeyConstraintReadTableId);
    m_targetId = stored::readInt32(stream, error::kKeyConstraintReadTargetId);
    m_scopeName = readNameBehindInt(stream, kKeyScopeName);
    m_tableName = readNameBehindInt(stream, kKeyTableName);
    m_targetName = readNameBehindInt(stream, kKeyTargetName);
}

void CheckConstraintDef::assign(const MetaObjectDef& other) {
    ConstraintDef::assign(other);
    const auto& check = static_cast<const CheckConstraintDef&>(other);
    m_minValue = check.m_minValue;
    m_maxValue = check.m_maxValue;
}

void CheckConstraintDef::saveToStream(Stream& stream) const {
    ConstraintDef::saveToStream(stream);
    // The two bounds follow the whole ConstraintDef form, min first.
    stored::writeValue(stream, m_minValue);
    stored::writeValue(stream, m_maxValue);
}

void CheckConstraintDef::loadFromStream(Stream& stream) {
    ConstraintDef::loadFromStream(stream);
    // The text names the bound in the error raised when a stored value cannot be read.
    m_minValue = stored::readValue(stream, "minimum value");
    m_maxValue = stored::readValue(stream, "maximum value");
}

void UniqueConstraintDef::assign(const MetaObjectDef& other) {
    ConstraintDef::assign(other);
    // The cast also serves PrimaryConstraintDef, which derives from UniqueConstraintDef.
    m_columns = static_cast<const UniqueConstraintDef&>(other).m_columns;
}

void UniqueConstraintDef::saveToStream(Stream& stream) const {
    // Every column name is checked first, so a too-long name throws before the stream holds part
    // of a constraint.
    for (const auto& column : m_columns)
        stored::checkName(column.name);
    saveWideNames(stream);
    stored::writeInt32(stream, static_cast<int32_t>(m_columns.size()), error::kKeyConstraintWriteColumnCount);
    for (const auto& column : m_columns) {
        stored::writeInt32(stream, column.fieldId, error::kKeyConstraintWriteColumnId);
        writeNameBehindInt(stream, column.name, kKeyColumnName);
    }
}

void UniqueConstraintDef::loadFromStream(Stream& stream) {
    // Clearing first makes a load into a used object replace its columns rather than add to them.
    m_columns.clear();
    loadWideNames(stream);
    const int32_t columnCount = stored::readInt32(stream, error::kKeyConstraintReadColumnCount);
    // The count is checked with the 9-byte minimum of a stored column before any column is read.
    stored::checkCount(stream, columnCount, kMinStoredKeyColumnSize, 4, error::kKeyConstraintBadColumnCount,
                       "key column count");
    for (int32_t i = 0; i < columnCount; ++i) {
        KeyColumn column;
        column.fieldId = stored::readInt32(stream, error::kKeyConstraintReadColumnId);
        column.name = readNameBehindInt(stream, kKeyColumnName);
        m_columns.push_back(std::move(column));
    }
}

std::unique_ptr<ConstraintDef> ConstraintDefs::create(ConstraintType type) {
    // Type values without a case, such as 1 or anything above 4, fall through to nullptr.
    switch (type) {
        case ConstraintType::Primary:
            return std::make_unique<PrimaryConstraintDef>();
        case ConstraintType::Unique:
            return std::make_unique<UniqueConstraintDef>();
        case ConstraintType::NotNull:
            return std::make_unique<NotNullConstraintDef>();
        case ConstraintType::Check:
            return std::make_unique<CheckConstraintDef>();
    }
    return nullptr;
}

NotNullConstraintDef& ConstraintDefs::addNotNull() {
    // The cast holds because add returns the object just made here.
    return static_cast<NotNullConstraintDef&>(add(std::make_unique<NotNullConstraintDef>()));
}

CheckConstraintDef& ConstraintDefs::addCheck() {
    return static_cast<CheckConstraintDef&>(add(std::make_unique<CheckConstraintDef>()));
}

PrimaryConstraintDef& ConstraintDefs::addPrimary() {
    return static_cast<PrimaryConstraintDef&>(add(std::make_unique<PrimaryConstraintDef>()));
}

UniqueConstraintDef& ConstraintDefs::addUnique() {
    return static_cast<UniqueConstraintDef&>(add(std::make_unique<UniqueConstraintDef>()));
}

void ConstraintDefs::assignDefs(const MetaObjectDefs& other) {
    // Without this, clear() would empty `other` before it was copied.
    if (&other == this)
        return;
    clear();
    CopiedNames names;
    for (int i = 0; i < other.count(); ++i) {
        const MetaObjectDef& def = other.item(i);
        names.add(def.name());
        const auto* constraint = dynamic_cast<const ConstraintDef*>(&def);
        // An item that is not a ConstraintDef, or has a type create() does not know, ends the copy
        // with a throw.
        auto copy = constraint ? create(constraint->constraintType()) : nullptr;
        if (!copy)
            throw Exception(error::kConstraintTypeNotImplemented);
        copy->assign(def);
        add(std::move(copy));
    }
}

void ConstraintDefs::saveToStream(Stream& stream) const {
    // The count comes first, then each constraint behind its type byte, matching loadDef.
    stored::writeInt32(stream, count(), error::kConstraintDefsWriteCount);
    for (int i = 0; i < count(); ++i) {
        const ConstraintDef& constraint = item(i);
        stored::writeByte(stream, static_cast<uint8_t>(constraint.constraintType()), error::kConstraintDefsWriteType);
        constraint.saveToStream(stream);
    }
}

std::unique_ptr<MetaObjectDef> ConstraintDefs::loadDef(Stream& stream) const {
    const uint8_t type = stored::readByte(stream, error::kConstraintDefsReadType);
    auto constraint = create(static_cast<ConstraintType>(type));
    if (!constraint)
        throw Exception(error::kUnknownConstraintType, type);
    constraint->loadFromStream(stream);
    return constraint;
}

const ErrorDef& ConstraintDefs::countWriteError() const {
    return error::kConstraintDefsWriteCount;
}

const ErrorDef& ConstraintDefs::countReadError() const {
    return error::kConstraintDefsReadCount;
}

const ErrorDef& ConstraintDefs::badCountError() const {
    return error::kConstraintDefsBadCount;
}

int64_t ConstraintDefs::minStoredSize() const {
    // Type byte, header, three ids, three names of one size byte and one length byte each.
    return 1 + 5 + 3 * 4 + 3 * 2;
}

}  // namespace rk
