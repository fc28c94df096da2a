// RecordFormat: a table's records in memory and as stored, and field values inside them.
//
// Memory record: ceil(N / 8) null-flag bytes for N fields (field i is NULL when bit i mod 8 of
// byte i div 8 is set, least significant bit first), then each field's slot at its memory offset
// with its memory data size. Text slots hold the text, its terminating zero and zero bytes after
// it; a BLOB field's 10-byte slot holds its 6-byte reference and 4 bytes of in-memory state.
// Stored record: the same null flags, then each field's first disk-data-size bytes at its disk
// offset. docs/file_format.md has the layout.
//
// Invariants: every record passed in is a span checked against the record size before a byte is
// touched (10002 / 10003 otherwise); field numbers are checked against the field count.
#pragma once

#include <cstdint>
#include <span>

#include "engine/meta/field_def.h"

namespace rk {

// The null flag of field number `field` in a record (memory or stored: the flags lead both).
// Throws 10000 when the record is too short to hold it.
bool isFieldNull(std::span<const uint8_t> record, int32_t field);
void setFieldNull(std::span<uint8_t> record, int32_t field, bool null);
// The memory slot of field `def` (number `field`) in a memory record. Throws 10002 when the record
// is too short for it.
std::span<uint8_t> fieldSlot(std::span<uint8_t> record, const FieldDef& def, int32_t field);
std::span<const uint8_t> fieldSlot(std::span<const uint8_t> record, const FieldDef& def, int32_t field);

// A view of a table's field definitions, which must outlive it and have their offsets
// calculated. Not thread-safe.
class RecordFormat {
public:
    // Throws 10131 for a table without fields.
    explicit RecordFormat(const FieldDefs& fields);

    const FieldDefs& fields() const { return m_fields; }
    int32_t fieldCount() const { return m_fields.count(); }
    int32_t nullFlagsSize() const { return m_fields.nullFlagsSize(); }
    int32_t memoryRecordSize() const { return m_fields.memoryRecordSize(); }
    int32_t diskRecordSize() const { return m_fields.diskRecordSize(); }

    bool isNull(std::span<const uint8_t> record, int32_t field) const;
    void setNull(std::span<uint8_t> record, int32_t field, bool null) const;
    // The field's memory slot.
    std::span<uint8_t> slot(std::span<uint8_t> record, int32_t field) const;
    std::span<const uint8_t> slot(std::span<const uint8_t> record, int32_t field) const;

    // A stored record from a memory record and back; the target is zero-filled first.
    void memoryToDisk(std::span<const uint8_t> memory, std::span<uint8_t> disk) const;
    void diskToMemory(std::span<const uint8_t> disk, std::span<uint8_t> memory) const;

    // The value of `field` for the dataset layer: false when NULL; true without copying when
    // `destination` is null or the field is a BLOB. ShortInt arrives as a 16-bit integer,
    // Cardinal as a 64-bit one, Single and Extended as a double, all else as the slot's bytes.
    // Throws 10000 for a bad field number, 10003 for an empty record, 10002 for one too short.
    bool getFieldData(int32_t field, std::span<const uint8_t> record, void* destination) const;
    // Stores a value in the dataset layer's representation (the reverse conversions); a null
    // `source`, or an empty text, makes the field NULL. Text is copied up to its terminating zero
    // and the slot's rest zeroed; a text with no room for its terminator throws 20056 and changes
    // nothing (text is never cut). Throws 10004, 10003, 10002.
    void setFieldData(int32_t field, const void* source, std::span<uint8_t> record) const;

    // Zeroes the slot of every NULL text field and every byte after the terminating zero of
    // every other text field: afterwards equal records are equal byte for byte.
    void normalizeRecord(std::span<uint8_t> record) const;
    // The null flags, then each field's first disk-data-size bytes: a text up to the terminating
    // zero both share, every other value whole (its zero bytes are part of it).
    bool recordsEqual(std::span<const uint8_t> a, std::span<const uint8_t> b) const;

private:
    const FieldDef& field(int32_t field, const ErrorDef& badNumber) const;
    // Throws 10003 for an empty record, 10002 for one too short for the field.
    void checkRecord(std::span<const uint8_t> record, const FieldDef& def, int32_t field) const;

    const FieldDefs& m_fields;
};

}  // namespace rk
