/*
 * Cursor keeps the table's field definitions, a visible projection mapped onto them, a
 * RecordFormat built from the table fields, and the search state (range, filters, index, position,
 * record buffer). Field access by visible number goes through sourceOf to a table field number,
 * then through the format's slot and null flag in a record buffer. Every change to the range,
 * filter callback, distinct count, index or SQL filter clears the state's bitmap. Calls that touch
 * field data need a format from resetFormat first, or format() throws kNoFieldsSpecified.
 */
#include "engine/session/cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/expr/expression.h"
#include "engine/types/collation.h"

namespace rk {

namespace {

// The bytes of a zero-terminated text (one- or two-byte characters) up to and with its terminator;
// all of them when there is no terminator.
size_t textBytesWithTerminator(std::span<const uint8_t> bytes, bool wide) {
    // Example: narrow "ab\0cd" gives 3, and wide bytes 'A',0,0,0 give 4. Only aligned two-byte
    // pairs are tested, so a zero high byte of one character next to a zero low byte of the
    // following one does not end the text.
    const size_t unit = wide ? 2 : 1;
    for (size_t i = 0; i + unit <= bytes.size(); i += unit) {
        if (bytes[i] == 0 && (!wide || bytes[i + 1] == 0))
            return i + unit;
    }
    return bytes.size();
}

// The saved position block: BOF, EOF, then the record id.
constexpr int64_t kSavedPositionSize = 8;

}  // namespace

Cursor::Cursor() = default;
Cursor::~Cursor() = default;

// Layout for image size S: the record holds S bytes of field image, then the stored record id at
// S, then one more byte, and calculated fields begin right after that. A key buffer is S bytes
// plus a record id, with the key info at S.
void Cursor::setSizes(int32_t imageSize) {
    m_bookmarkOffset = imageSize;
    m_recordSize = imageSize + RecordId::kStoredSize + 1;
    m_recordBufferSize = m_recordSize;
    m_calcFieldsOffset = m_recordSize;
    m_keyBufferSize = imageSize + RecordId::kStoredSize;
    m_keyInfoOffset = imageSize;
    m_state.keyBufferSize = imageSize;
}

const RecordFormat& Cursor::format() const {
    if (!m_format)
        throw Exception(error::kNoFieldsSpecified);
    return *m_format;
}

void Cursor::resetFormat() {
    m_format.reset();
    // With no table fields the format stays empty, and format() throws.
    if (m_tableFields.count() > 0)
        m_format = std::make_unique<RecordFormat>(m_tableFields);
}

int32_t Cursor::sourceOf(int32_t fieldNo, const ErrorDef& badNumber) const {
    // Both the visible number and the table field it maps to are checked. Either failure reports
    // the same error with the visible count.
    if (fieldNo < 0 || fieldNo >= m_visibleFields.count())
        throw Exception(badNumber, fieldNo, m_visibleFields.count());
    const int32_t source = m_visibleFields[fieldNo].sourceFieldNo();
    if (source < 0 || source >= m_tableFields.count())
        throw Exception(badNumber, fieldNo, m_visibleFields.count());
    return source;
}

// --- Buffers --------------------------------------------------------------------------------

MemoryBlock Cursor::allocRecordBuffer() const {
    // At least one byte, so a cursor without fields still gets a usable block.
    return MemoryBlock(std::max(m_recordBufferSize, 1));
}

MemoryBlock Cursor::allocKeyBuffer() const {
    return MemoryBlock(std::max(m_keyBufferSize, 1));
}

void Cursor::initKeyBuffer(std::span<uint8_t> buffer) {
    // Zeroes at most keyBufferSize bytes, or fewer when the span is shorter, before initRecord.
    std::fill_n(buffer.begin(), std::min<size_t>(buffer.size(), static_cast<size_t>(m_keyBufferSize)), uint8_t{0});
    initRecord(buffer, false);
}

void Cursor::freeRecordBuffer(MemoryBlock& buffer) {
    buffer.reset();
}

// --- Field values ---------------------------------------------------------------------------

bool Cursor::getFieldData(int32_t fieldNo, void* value, std::span<const uint8_t> record) const {
    return format().getFieldData(sourceOf(fieldNo, error::kCursorGetFieldNoInvalid), record, value);
}

void Cursor::setFieldData(int32_t fieldNo, const void* value, std::span<uint8_t> record) const {
    format().setFieldData(sourceOf(fieldNo, error::kCursorSetFieldNoInvalid), value, record);
}

void Cursor::getFieldValue(Variant& value, int32_t fieldNo, bool tableNumbering) const {
    int32_t field = fieldNo;
    // With tableNumbering the number indexes the table fields directly. Otherwise it is a visible
    // number mapped through sourceOf.
    if (tableNumbering) {
        if (fieldNo < 0 || fieldNo >= m_tableFields.count())
            throw Exception(error::kGetFieldValueTableNoInvalid, fieldNo, m_tableFields.count());
    } else {
        field = sourceOf(fieldNo, error::kGetFieldValueNoInvalid);
    }
    const FieldDef& def = m_tableFields[field];
    // Always reads the cursor's current record buffer.
    const std::span<const uint8_t> record = m_state.recordBuffer;
    // A null field gives a Variant cleared to the field's type and then marked null, so its type
    // is still known.
    if (format().isNull(record, field)) {
        value.clear(def.dataType());
        value.setNull();
        return;
    }
    value.setData(format().slot(record, field), true, def.dataType());
}

void Cursor::setFieldValue(const Variant& value, int32_t fieldNo, std::span<uint8_t> record,
                           bool tableNumbering) const {
    int32_t field = fieldNo;
    if (tableNumbering) {
        if (fieldNo < 0 || fieldNo >= m_tableFields.count())
            throw Exception(error::kSetFieldValueTableNoInvalid, fieldNo, m_tableFields.count());
    } else {
        field = sourceOf(fieldNo, error::kSetFieldValueNoInvalid);
    }
    // An empty span means the cursor's own record buffer.
    if (record.empty())
        record = m_state.recordBuffer;
    const FieldDef& def = m_tableFields[field];
    if (value.isNull()) {
        format().setNull(record, field, true);
        return;
    }
    // The conversion works on a copy, so the caller's value keeps its type.
    Variant converted = value;
    converted.convertTo(def.dataType());
    const std::span<uint8_t> slot = format().slot(record, field);
    std::span<const uint8_t> bytes = converted.bytes();
    // A text read from a wider slot carries that slot's padding: only the text and its terminator
    // must fit.
    if (isStringType(def.dataType()))
        bytes = bytes.first(std::min(bytes.size(), textBytesWithTerminator(bytes, isWideStorageType(def.dataType()))));
    // Checked before the slot is touched, so an oversized value leaves the record as it was.
    if (bytes.size() > slot.size())
        throw Exception(error::kBufferSizeExceeded);
    // The slot is zero-filled first so that a shorter value leaves no bytes of the old one. The
    // null flag is cleared only after the data is in place.
    std::fill(slot.begin(), slot.end(), uint8_t{0});
    std::copy(bytes.begin(), bytes.end(), slot.begin());
    format().setNull(record, field, false);
}

void Cursor::normalizeRecord(std::span<uint8_t> record) const {
    format().normalizeRecord(record);
}

SavedPosition Cursor::saveRecordPosition() const {
    SavedPosition saved{MemoryBlock(kSavedPositionSize)};
    // Byte 0 holds BOF, byte 1 holds EOF, and the record id is stored from byte 2.
    saved.block.data()[0] = m_state.bof ? 1 : 0;
    saved.block.data()[1] = m_state.eof ? 1 : 0;
    m_state.position.store(saved.block.data() + 2);
    return saved;
}

void Cursor::restoreRecordPosition(const SavedPosition& saved) {
    // A block shorter than 8 bytes leaves the position unchanged.
    if (saved.block.size() < kSavedPositionSize)
        return;
    const uint8_t* bytes = saved.block.data();
    m_state.bof = bytes[0] != 0;
    m_state.eof = bytes[1] != 0;
    m_state.position = RecordId::load(bytes + 2);
}

// --- Search state -----------------------------------------------------------------------------

void Cursor::setRange(std::span<const uint8_t> startKey, std::span<const uint8_t> endKey, bool startExclusive,
                      bool endExclusive, int32_t startFieldCount, int32_t endFieldCount) {
    m_state.rangeStart = KeyRangeEnd{startKey, startExclusive, startFieldCount};
    m_state.rangeEnd = KeyRangeEnd{endKey, endExclusive, endFieldCount};
    m_state.bitmap.clear();
}

void Cursor::clearRange() {
    m_state.rangeStart = KeyRangeEnd{};
    m_state.rangeEnd = KeyRangeEnd{};
    m_state.bitmap.clear();
}

void Cursor::setFilterCallback(RecordFilterCallback callback) {
    m_state.filterCallback = std::move(callback);
    m_state.bitmap.clear();
}

void Cursor::setDistinctFieldCount(int32_t count) {
    m_state.distinctFieldCount = std::max(count, 0);
    m_state.bitmap.clear();
}

void Cursor::setIndexName(std::string_view name) {
    m_indexName = std::string(name);
    const IndexDef* index = name.empty() ? nullptr : m_indexDefs.findByName(name);
    // An empty name, or one with no matching index, gives index id -1. The position cache is reset
    // either way.
    m_state.indexId = index != nullptr ? index->objectId() : -1;
    m_state.positionCache = IndexPositionCache{};
    m_state.bitmap.clear();
}

void Cursor::setProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& displayNames) {
    if (fieldNames.size() != displayNames.size())
        throw Exception(error::kProjectionListsDiffer, static_cast<int64_t>(fieldNames.size()),
                        static_cast<int64_t>(displayNames.size()));
    if (fieldNames.empty())
        throw Exception(error::kProjectionNoFields);
    FieldDefs visible;
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        const int source = m_tableFields.indexOfName(fieldNames[i]);
        if (source < 0)
            throw Exception(error::kProjectionFieldNotFound, fieldNames[i]);
        FieldDef& copy = visible.createAndAdd();
        copy.assign(m_tableFields[source]);
        copy.setSourceFieldNo(source);
        const std::string& display = displayNames[i];
        // An empty display name keeps the table field's name, which is not checked for duplicates.
        if (display.empty())
            continue;
        // The copy already sits in `visible` under its source name. Clearing that name keeps the
        // search below from counting the copy itself.
        copy.setName(std::string());
        // The display name, else the first of X_1, X_2, ... that no visible field has yet.
        std::string candidate = display;
        // With k fields at most k − 1 others have names, so one of the k + 1 names tried (the
        // display name, then X_1 to X_k) is free. Example: two fields both shown as "Total" become
        // "Total" and "Total_1".
        for (size_t n = 1; n <= fieldNames.size() + 1 && visible.indexOfName(candidate) >= 0; ++n)
            candidate = display + "_" + std::to_string(n);
        copy.setName(candidate);
    }
    // The projection replaces the visible fields only after every name was found, so a failure
    // leaves the old projection in place.
    m_visibleFields.assignDefs(visible);
}

void Cursor::setSqlFilter(Expression* expression) {
    // An expression is bound only when it has no cursor yet and this cursor has a binding.
    if (expression != nullptr && expression->cursor() == nullptr && binding() != nullptr)
        expression->bindToCursor(binding());
    m_state.sqlFilter = expression;
    m_state.bitmap.clear();
}

// --- Definitions --------------------------------------------------------------------------------

void Cursor::renameField(std::string_view oldName, std::string_view newName) {
    FieldDef* field = m_tableFields.fieldByName(oldName);
    if (field == nullptr)
        throw Exception(error::kCursorRenameFieldNotFound, oldName);
    // Renaming a field to its own name is allowed.
    if (FieldDef* other = m_tableFields.fieldByName(newName); other != nullptr && other != field)
        throw Exception(error::kCursorRenameFieldExists, oldName, newName);
    const std::string old(oldName);
    field->setName(newName);
    // Visible fields follow the rename by name, compared without case, not by source field number.
    for (int i = 0; i < m_visibleFields.count(); ++i) {
        if (upperCase(m_visibleFields[i].name()) == upperCase(old))
            m_visibleFields[i].setName(newName);
    }
}

const IndexDefs& Cursor::getIndexDefs() {
    return m_indexDefs;
}

}  // namespace rk
