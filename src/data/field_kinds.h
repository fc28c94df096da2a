// The concrete field types: each converts between its native data (field_type.h) and Value,
// and formats its display text. createField() picks the class for a FieldType.
//
//   StringField       String, FixedChar      text of at most size() bytes; longer text refused
//   WideStringField   WideString             UTF-16 in the record, UTF-8 as text
//   IntegerField      SmallInt, Word, Integer, AutoInc   range of the native type checked
//   LargeIntField     LargeInt
//   BooleanField      Boolean                display "True" / "False"
//   FloatField        Float, Bcd, Currency   display: shortest form; currency with 2 decimals
//   DateTimeField     Date, Time, DateTime   display "yyyy-mm-dd", "hh:nn:ss", both
//   BytesField        Bytes, VarBytes
//   BlobField         Blob, Memo, FmtMemo, Graphic, OleObject, OleContainer, TypedBinary:
//                     content through the dataset's BLOB stream; memo types as text
#pragma once

#include <memory>

#include "data/field.h"

namespace rk::data {

class StringField : public Field {
public:
    explicit StringField(int size = 20, FieldType type = FieldType::String);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
};

class WideStringField : public Field {
public:
    explicit WideStringField(int size = 20);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
};

class IntegerField : public Field {
public:
    explicit IntegerField(FieldType type = FieldType::Integer);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    int defaultDisplayWidth() const override;
};

class LargeIntField : public Field {
public:
    LargeIntField();

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    int defaultDisplayWidth() const override;
};

class BooleanField : public Field {
public:
    BooleanField();

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    int defaultDisplayWidth() const override;
};

class FloatField : public Field {
public:
    explicit FloatField(FieldType type = FieldType::Float);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    std::string formatDisplay(const Value& value) const override;
    int defaultDisplayWidth() const override;
};

class DateTimeField : public Field {
public:
    explicit DateTimeField(FieldType type = FieldType::DateTime);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    int defaultDisplayWidth() const override;
};

class BytesField : public Field {
public:
    explicit BytesField(int size, FieldType type = FieldType::Bytes);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    std::string formatDisplay(const Value& value) const override;
};

class BlobField : public Field {
public:
    explicit BlobField(FieldType type = FieldType::Blob);

    bool isMemo() const { return dataType() == FieldType::Memo || dataType() == FieldType::FmtMemo; }
    // The whole content.
    Bytes content() const;
    // Replaces the content through a Write stream.
    void setContent(const Bytes& content);

protected:
    Value readValue() const override;
    void writeValue(const Value& value) override;
    std::string formatDisplay(const Value& value) const override;
};

// A new field of the class for `type`; DataError kFieldTypeUnsupported for Unknown.
std::unique_ptr<Field> makeField(FieldType type, int size);

}  // namespace rk::data
