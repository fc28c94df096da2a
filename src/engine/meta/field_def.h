// FieldDef and FieldDefs: the columns of a table, their types, sizes, defaults, BLOB and
// autoincrement settings, and where each one's bytes lie in a record.
//
// A record image starts with ceil(N / 8) null-flag bytes for N fields, followed by each field's
// slot; FieldDefs::calculateOffsets() lays the slots out one after another in field order, in a
// memory record (memoryDataSize() bytes each) and in a stored record (diskDataSize() bytes each).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/meta/meta_object_def.h"
#include "engine/types/data_types.h"
#include "engine/types/variant.h"

namespace rk {

// A default that is evaluated for every new record (NOW(), an arithmetic expression...) rather
// than copied. The expression layer derives from it; the table layer asks it for the value.
class DefaultExpression {
public:
    virtual ~DefaultExpression() = default;
    // The value for a new record (any type; the caller converts it to the field's).
    virtual Variant evaluate() const = 0;
};

// Turns a default text into a DefaultExpression. The expression layer, which sits above the
// definitions, installs one at start-up with setDefaultExpressionParser().
class DefaultExpressionParser {
public:
    virtual ~DefaultExpressionParser() = default;
    // The expression for `text` when the text is one to evaluate per record: it parses, its root
    // is not a field reference and has none among its direct children, it evaluates to a value,
    // and the text of that value differs from `text`. Null otherwise (the text is a literal).
    virtual std::unique_ptr<DefaultExpression> parse(std::string_view text) const = 0;
};

// Installs the parser FieldDef::prepareDefaultExpression() uses (null: none, every default is a
// literal). The parser must outlive its use; install it before definitions are made.
void setDefaultExpressionParser(const DefaultExpressionParser* parser);

// One column. Ownership: owned by one FieldDefs (its position there is the field number); owns its
// default value and default expression. Thread-safety: none.
// Invariants: dataType() is columnTypeToStorageType(columnType()); the two data sizes follow from
// the type and size; the BLOB settings are valid compression settings.
class FieldDef : public MetaObjectDef {
public:
    static constexpr int32_t kDefaultBlobBlockSize = 102400;
    // The slots of a BLOB field: a reference in a memory record, its stored part on disk.
    static constexpr int32_t kBlobMemoryDataSize = 10;
    static constexpr int32_t kBlobDiskDataSize = 6;
    // The greatest declared size: the slot of a wide text of this length still fits 32 bits.
    static constexpr int32_t kMaxSize = 0x3FFFFFFE;
    // The compression algorithms (0 none, 1 zlib, 2 bzip2, 3 PPM) and modes (0..9) of BLOB values.
    static constexpr uint8_t kMaxCompressionAlgorithm = 3;
    static constexpr uint8_t kMaxCompressionMode = 9;

    std::string_view className() const override { return "FieldDef"; }

    StorageType dataType() const { return m_dataType; }
    ColumnType columnType() const { return m_columnType; }
    // Characters for text types, bytes for byte types, 0 for fixed-size types.
    int32_t size() const { return m_size; }
    // Sets the column type, its storage type and the size, and recalculates the data sizes.
    // Throws 30007 "Unsupported data type '%s'" for a column type with no storage type and 30613
    // "Invalid %s: %d" for a size below 0 or above kMaxSize.
    void setDataType(ColumnType type, int32_t size);

    int32_t memoryDataSize() const { return m_memoryDataSize; }
    int32_t diskDataSize() const { return m_diskDataSize; }
    // Set by FieldDefs::calculateOffsets().
    int32_t memoryOffset() const { return m_memoryOffset; }
    int32_t diskOffset() const { return m_diskOffset; }

    // In a cursor's list of visible fields, the number of the table field this entry shows; never
    // stored.
    int32_t sourceFieldNo() const { return m_sourceFieldNo; }
    void setSourceFieldNo(int32_t fieldNo) { m_sourceFieldNo = fieldNo; }

    // NULL when the field has no default.
    const Variant& defaultValue() const { return m_defaultValue; }
    // Copies `value` and runs prepareDefaultExpression().
    void setDefaultValue(const Variant& value);
    // The expression evaluated for every new record, or null when the default is a literal.
    const DefaultExpression* defaultExpression() const { return m_defaultExpression.get(); }
    // Drops the default expression and asks the installed parser again whether a non-NULL text
    // default is an expression. Runs after loading, after assign() and when the default changes.
    void prepareDefaultExpression();

    // BLOB settings; stored only for BLOB storage types. Throw 30613 for an algorithm above 3, a
    // mode above 9 or a negative block size (0 = the mode's default).
    uint8_t blobCompressionAlgorithm() const { return m_blobCompressionAlgorithm; }
    void setBlobCompressionAlgorithm(uint8_t algorithm);
    uint8_t blobCompressionMode() const { return m_blobCompressionMode; }
    void setBlobCompressionMode(uint8_t mode);
    int32_t blobBlockSize() const { return m_blobBlockSize; }
    void setBlobBlockSize(int32_t size);

    // Autoincrement settings, stored for every field.
    int64_t autoincIncrement() const { return m_autoincIncrement; }
    void setAutoincIncrement(int64_t value) { m_autoincIncrement = value; }
    int64_t autoincInitialValue() const { return m_autoincInitialValue; }
    void setAutoincInitialValue(int64_t value) { m_autoincInitialValue = value; }
    int64_t autoincMinValue() const { return m_autoincMinValue; }
    void setAutoincMinValue(int64_t value) { m_autoincMinValue = value; }
    int64_t autoincMaxValue() const { return m_autoincMaxValue; }
    void setAutoincMaxValue(int64_t value) { m_autoincMaxValue = value; }
    bool autoincCycled() const { return m_autoincCycled; }
    void setAutoincCycled(bool cycled) { m_autoincCycled = cycled; }

    void assign(const MetaObjectDef& other) override;
    // After reading, the data sizes are recalculated, a field of no BLOB type has the default BLOB
    // settings, and prepareDefaultExpression() runs.
    void loadFromStream(Stream& stream) override;
    void saveToStream(Stream& stream) const override;

protected:
    std::unique_ptr<MetaObjectDef> createEmpty() const override { return std::make_unique<FieldDef>(); }

private:
    friend class FieldDefs;

    void calculateDataSizes();
    void resetBlobSettings();

    StorageType m_dataType = StorageType::None;
    ColumnType m_columnType = ColumnType::None;
    int32_t m_size = 0;
    int32_t m_memoryDataSize = 0;
    int32_t m_diskDataSize = 0;
    int32_t m_memoryOffset = 0;
    int32_t m_diskOffset = 0;
    int32_t m_sourceFieldNo = -1;
    Variant m_defaultValue;
    std::unique_ptr<DefaultExpression> m_defaultExpression;
    uint8_t m_blobCompressionAlgorithm = 0;
    uint8_t m_blobCompressionMode = 0;
    int32_t m_blobBlockSize = kDefaultBlobBlockSize;
    int64_t m_autoincIncrement = 1;
    int64_t m_autoincInitialValue = 0;
    int64_t m_autoincMinValue = 0;
    int64_t m_autoincMaxValue = INT64_MAX;
    bool m_autoincCycled = false;
};

// The fields of a table in field-number order. Thread-safety: none.
class FieldDefs : public TypedDefs<FieldDef> {
public:
    std::string_view className() const override { return "FieldDefs"; }

    // Bytes of null flags in front of a record: ceil(count / 8).
    int32_t nullFlagsSize() const { return (count() + 7) / 8; }
    // Gives each field its offsets: the null flags, then the slots of the fields before it. Throws
    // 30614 "Record of %d bytes is too large" when a record would not fit 32 bits.
    void calculateOffsets();
    int32_t memoryRecordSize() const;
    int32_t diskRecordSize() const;

    FieldDef* fieldByName(std::string_view name) const { return findByName(name); }

    // Reading also calculates the offsets.
    void loadFromStream(Stream& stream) override;

protected:
    std::unique_ptr<MetaObjectDef> createDef() const override { return std::make_unique<FieldDef>(); }
    const ErrorDef& countWriteError() const override;
    const ErrorDef& countReadError() const override;
    const ErrorDef& badCountError() const override;
    int64_t minStoredSize() const override;

private:
    // The record size with the given slot size of each field; throws 30614 past 32 bits.
    int32_t recordSize(int32_t FieldDef::*slot) const;
};

}  // namespace rk
