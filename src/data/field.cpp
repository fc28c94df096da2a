/*
 * Implements the shared behaviour of every field type: attribute setters, typed getters and
 * setters, and display text. A field stores no record data, so reads go through getData() or the
 * concrete type's readValue(), and writes go through setValue(), which checks the dataset state
 * before calling writeValue(). Structural setters (name, kind, size) require an inactive dataset.
 * Display setters raise a LayoutChange event so attached controls re-layout. A field with no
 * dataset reads as Null, and its index is -1.
 */
#include "data/field.h"

#include "data/data_errors.h"
#include "data/dataset.h"

namespace rk::data {
namespace {

// States in which a read-only field may still be written, because the dataset itself is filling in
// values rather than a user editing them.
bool isCalculationState(DataSetState state) {
    return state == DataSetState::CalcFields || state == DataSetState::InternalCalc || state == DataSetState::Filter ||
           state == DataSetState::NewValue;
}

}  // namespace

Field::Field(FieldType dataType, int size) : m_dataType(dataType), m_size(size) {}

Field::~Field() = default;

void Field::checkInactive() const {
    // A field not yet attached to a dataset can be reshaped freely.
    if (m_dataSet != nullptr) {
        m_dataSet->checkInactive();
    }
}

void Field::setFieldName(std::string name) {
    checkInactive();
    m_fieldName = std::move(name);
}

void Field::setFieldKind(FieldKind kind) {
    checkInactive();
    m_fieldKind = kind;
}

int Field::index() const {
    return m_dataSet != nullptr ? m_dataSet->fields().indexOf(*this) : -1;
}

void Field::setSize(int size) {
    checkInactive();
    m_size = size;
}

void Field::setVisible(bool visible) {
    m_visible = visible;
    if (m_dataSet != nullptr) {
        m_dataSet->dataEvent(DataEvent::LayoutChange);
    }
}

void Field::setDisplayLabel(std::string label) {
    m_displayLabel = std::move(label);
    if (m_dataSet != nullptr) {
        m_dataSet->dataEvent(DataEvent::LayoutChange);
    }
}

int Field::displayWidth() const {
    return m_displayWidth > 0 ? m_displayWidth : defaultDisplayWidth();
}

void Field::setDisplayWidth(int width) {
    m_displayWidth = width;
    if (m_dataSet != nullptr) {
        m_dataSet->dataEvent(DataEvent::LayoutChange);
    }
}

int Field::defaultDisplayWidth() const {
    // Falls back to 10 characters for types whose size is 0, so a size-0 field shows 10 wide and a
    // size-25 string shows 25.
    return m_size > 0 ? m_size : 10;
}

bool Field::getData(void* buffer) const {
    // No dataset or a closed dataset means no record to read, which is reported the same way as
    // null data.
    if (m_dataSet == nullptr || !m_dataSet->active()) {
        return false;
    }
    return m_dataSet->getFieldData(*this, buffer);
}

void Field::setData(const void* buffer) {
    m_dataSet->setFieldData(*this, buffer);
}

bool Field::isNull() const {
    // No buffer is passed because only the presence result matters here.
    return !getData(nullptr);
}

Value Field::value() const {
    if (m_dataSet == nullptr || !m_dataSet->active()) {
        return Value();
    }
    return readValue();
}

void Field::setValue(const Value& value) {
    if (m_dataSet == nullptr) {
        throw DataError(formatMessage(message::kFieldWithoutDataSet, {m_fieldName}));
    }
    // The state is read once and used by both checks: first whether records can be written at all,
    // then whether a read-only field is exempt.
    const DataSetState state = m_dataSet->state();
    if (!fieldsWritable(state)) {
        m_dataSet->dataSetError(message::kNotEditing);
    }
    if (m_readOnly && !isCalculationState(state)) {
        m_dataSet->dataSetError(formatMessage(message::kFieldReadOnly, {displayLabel()}));
    }
    writeValue(value);
}

std::string Field::asString() const {
    return value().toString();
}

void Field::setAsString(std::string_view text) {
    const bool textType = m_dataType == FieldType::String || m_dataType == FieldType::FixedChar ||
                          m_dataType == FieldType::WideString || m_dataType == FieldType::Memo ||
                          m_dataType == FieldType::FmtMemo;
    // Only non-text types treat blank input as Null. For an integer field, "" or "  " clears it,
    // while a string field stores "  " as given.
    if (!textType && text.find_first_not_of(" \t") == std::string_view::npos) {
        setValue(Value());
    } else {
        setValue(Value(text));
    }
}

std::int32_t Field::asInteger() const {
    const Value v = value();
    // A null value maps to 0 rather than being converted, so no conversion error is raised for an
    // empty field.
    return v.isNull() ? 0 : v.toInt32();
}

void Field::setAsInteger(std::int32_t value) {
    setValue(Value(value));
}

std::int64_t Field::asLargeInt() const {
    const Value v = value();
    return v.isNull() ? 0 : v.toInt64();
}

void Field::setAsLargeInt(std::int64_t value) {
    setValue(Value(value));
}

double Field::asFloat() const {
    const Value v = value();
    return v.isNull() ? 0 : v.toDouble();
}

void Field::setAsFloat(double value) {
    setValue(Value(value));
}

double Field::asCurrency() const {
    // Reads as a plain double. Only the setter wraps the number in Currency, so the written Value
    // carries the currency type.
    return asFloat();
}

void Field::setAsCurrency(double value) {
    setValue(Value(Currency{value}));
}

bool Field::asBoolean() const {
    const Value v = value();
    return !v.isNull() && v.toBoolean();
}

void Field::setAsBoolean(bool value) {
    setValue(Value(value));
}

DateTime Field::asDateTime() const {
    const Value v = value();
    return v.isNull() ? DateTime{} : v.toDateTime();
}

void Field::setAsDateTime(DateTime value) {
    setValue(Value(value));
}

std::string Field::displayText() const {
    const Value v = value();
    // Null short-circuits to "", so formatDisplay() overrides never receive a null value.
    return v.isNull() ? std::string() : formatDisplay(v);
}

std::string Field::formatDisplay(const Value& value) const {
    return value.toString();
}

bool Field::canModify() const {
    // Calculated and lookup fields never count as modifiable, whatever their read-only flag.
    return !m_readOnly && m_fieldKind == FieldKind::Data && m_dataSet != nullptr && m_dataSet->canModify();
}

}  // namespace rk::data
