// Field: one column of a dataset as the program sees it: its name, type and display settings,
// and its value in the record of the dataset's current state. A field holds no value itself:
// every read goes through DataSet::getFieldData() and every write through
// DataSet::setFieldData() (BLOB types through DataSet::createBlobStream()), so the dataset owns
// the record layout and the framework never interprets a record.
//
// Kinds: a Data field is a column of the record (fieldNo() counts from 1); a Calculated field is
// filled by the dataset's OnCalcFields handler; a Lookup field takes lookupResultField of the
// record of lookupDataSet whose lookupKeyFields equal this dataset's keyFields. Calculated and
// lookup values live in the calculated-fields area of each record buffer at offset(): one
// not-null byte followed by dataSize() bytes of native data.
//
// Persistent fields are made by the owner before the dataset opens (DataSet::createField()) and
// stay; default fields are made from the FieldDefs when a dataset without persistent fields
// opens, and are freed when it closes. Each concrete type (field_kinds.h) converts between its
// native data (field_type.h) and Value. Not thread-safe: a field belongs to its dataset's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/field_type.h"
#include "data/value.h"

namespace rk::data {

class DataSet;

enum class FieldKind : std::uint8_t { Data, Calculated, Lookup };

class Field {
public:
    virtual ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    DataSet* dataSet() const { return m_dataSet; }
    const std::string& fieldName() const { return m_fieldName; }
    // Requires an inactive dataset.
    void setFieldName(std::string name);
    FieldType dataType() const { return m_dataType; }
    FieldKind fieldKind() const { return m_fieldKind; }
    // Requires an inactive dataset.
    void setFieldKind(FieldKind kind);
    bool isCalculated() const { return m_fieldKind != FieldKind::Data; }
    bool isBlob() const { return isBlobFieldType(m_dataType); }
    bool isPersistent() const { return m_persistent; }

    // Position of the column in the record from 1 for data fields bound to a definition; 0
    // otherwise.
    int fieldNo() const { return m_fieldNo; }
    // Position in the dataset's field list, from 0.
    int index() const;
    int size() const { return m_size; }
    void setSize(int size);
    // Size of the native data (field_type.h).
    int dataSize() const { return nativeDataSize(m_dataType, m_size); }
    // Calculated and lookup fields: offset of the not-null byte within the calculated-fields area.
    int offset() const { return m_offset; }

    bool required() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    // The label shown for the field; the field name unless set.
    const std::string& displayLabel() const { return m_displayLabel.empty() ? m_fieldName : m_displayLabel; }
    void setDisplayLabel(std::string label);
    // Width in characters a control gives the field; by default the size of text fields and a
    // width fitting the type otherwise.
    int displayWidth() const;
    void setDisplayWidth(int width);

    // Lookup fields: the dataset searched, this dataset's key fields (";"-separated), the
    // searched dataset's key fields (as many) and the field whose value is taken.
    DataSet* lookupDataSet() const { return m_lookupDataSet; }
    void setLookupDataSet(DataSet* dataSet) { m_lookupDataSet = dataSet; }
    const std::string& keyFields() const { return m_keyFields; }
    void setKeyFields(std::string fields) { m_keyFields = std::move(fields); }
    const std::string& lookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(std::string fields) { m_lookupKeyFields = std::move(fields); }
    const std::string& lookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(std::string field) { m_lookupResultField = std::move(field); }

    // The value in the record of the dataset's current state; Null when the field has none or
    // the dataset has no record.
    bool isNull() const;
    Value value() const;
    // Writes the value converted to the field's type (Null clears). Requires a dataset in a
    // state that writes records (edit, insert, set-key or a calculation state), else DataError
    // kNotEditing; a read-only field refuses outside the calculation states (kFieldReadOnly).
    void setValue(const Value& value);
    void clear() { setValue(Value()); }

    // Typed access: a null value reads as "", 0, false or a zero date.
    std::string asString() const;
    void setAsString(std::string_view text);
    std::int32_t asInteger() const;
    void setAsInteger(std::int32_t value);
    std::int64_t asLargeInt() const;
    void setAsLargeInt(std::int64_t value);
    double asFloat() const;
    void setAsFloat(double value);
    double asCurrency() const;
    void setAsCurrency(double value);
    bool asBoolean() const;
    void setAsBoolean(bool value);
    DateTime asDateTime() const;
    void setAsDateTime(DateTime value);

    // The value as a grid or label shows it ("" for null; see field_kinds.h per type).
    std::string displayText() const;
    // Whether a control may change the field now: not read-only, and the dataset can modify.
    bool canModify() const;

protected:
    Field(FieldType dataType, int size);

    // Native data of the current record into `buffer` (dataSize() bytes); false when null.
    bool getData(void* buffer) const;
    // Writes native data (nullptr: null).
    void setData(const void* buffer);

    // The concrete type's conversions between its native data and Value.
    virtual Value readValue() const = 0;
    virtual void writeValue(const Value& value) = 0;
    virtual std::string formatDisplay(const Value& value) const;
    virtual int defaultDisplayWidth() const;

private:
    friend class DataSet;
    friend class FieldList;
    void checkInactive() const;

    DataSet* m_dataSet = nullptr;
    std::string m_fieldName;
    FieldType m_dataType;
    FieldKind m_fieldKind = FieldKind::Data;
    int m_size;
    int m_fieldNo = 0;
    int m_offset = 0;
    bool m_persistent = false;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    std::string m_displayLabel;
    int m_displayWidth = 0;
    DataSet* m_lookupDataSet = nullptr;
    std::string m_keyFields;
    std::string m_lookupKeyFields;
    std::string m_lookupResultField;
};

}  // namespace rk::data
