/*
 * Runs a table's autoincrement counters and default values over its field definitions, with one
 * signed 64-bit counter per field, in field order, held in m_lastValues. applyDefaults() fills a
 * new record and applyAutoinc() then gives NULL autoincrement fields generated values or raises a
 * counter past an explicit value. Both generated and explicit values are also recorded in the
 * caller's SessionSequences under the field's object id. getLastAutoincValue() reads that record
 * first and falls back on the table counter. The counters are saved to and loaded from a stream as
 * a count followed by little-endian values.
 */
#include "engine/table/field_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/table/record_format.h"

namespace rk {
FieldManager::FieldManager(const FieldDefs& fields) : m_fields(fields) {
    resetAutoinc();
}

void FieldManager::resetAutoinc() {
    m_lastValues.assign(static_cast<size_t>(m_fields.count()), 0);
    for (int32_t i = 0; i < m_fields.count(); ++i) {
        if (isAutoIncColumnType(m_fields[i].columnType()))
            m_lastValues[static_cast<size_t>(i)] = m_fields[i].autoincInitialValue();
    }
}

int64_t FieldManager::nextAutoincValue(int32_t field) {
    if (field < 0 || field >= m_fields.count())
        throw Exception(error::kAutoincFieldNotFound, field);
    if (static_cast<size_t>(field) >= m_lastValues.size())
        throw Exception(error::kAutoincCounterMissing, field);
    const FieldDef& def = m_fields[field];
    int64_t& counter = m_lastValues[static_cast<size_t>(field)];
    // An increment of 0 is treated as 1 so the counter always moves.
    const int64_t step = def.autoincIncrement() != 0 ? def.autoincIncrement() : 1;
    int64_t next = 0;
    const bool overflow = __builtin_add_overflow(counter, step, &next);
    // A maximum of 0 means no limit apart from int64 overflow. For example, with counter 9, step 1
    // and maximum 10, the call returns 10; the next gives 11 > 10, so it either wraps to the
    // minimum or throws for a field that does not cycle.
    if (overflow || (def.autoincMaxValue() != 0 && next > def.autoincMaxValue())) {
        if (!def.autoincCycled())
            throw Exception(error::kAutoincMaxExceeded, def.name());
        next = def.autoincMinValue();
    }
    // The counter is stored only after the limit checks, so a throw leaves it unchanged.
    counter = next;
    return next;
}

int64_t FieldManager::generateAutoincValue(SessionSequences& session, int32_t field) {
    const int64_t value = nextAutoincValue(field);
    session.setLastValue(m_fields[field].objectId(), value);
    return value;
}

void FieldManager::applyAutoinc(SessionSequences& session, std::span<uint8_t> record) {
    for (int32_t i = 0; i < m_fields.count(); ++i) {
        const FieldDef& def = m_fields[i];
        if (!isAutoIncColumnType(def.columnType()))
            continue;
        std::span<uint8_t> slot = fieldSlot(record, def, i);
        // A NULL field is treated as asking for a value: it is generated, written in the field's
        // own integer type, and its null flag cleared.
        if (isFieldNull(record, i)) {
            const int64_t value = generateAutoincValue(session, i);
            storeInteger(def.dataType(), slot.data(), static_cast<uint64_t>(value));
            setFieldNull(record, i, false);
            continue;
        }
        // The field's own integer reading: a signed field's negative value stays negative.
        const int64_t value = loadInteger(def.dataType(), slot.data());
        int64_t& counter = m_lastValues[static_cast<size_t>(i)];
        // Only larger values move the counter. With counter 5, writing 8 makes the counter and the
        // session's last value 8; writing 3 changes neither.
        if (value > counter) {
            counter = value;
            session.setLastValue(def.objectId(), value);
        }
    }
}

int64_t FieldManager::getLastAutoincValue(const SessionSequences& session, int32_t field) const {
    if (field < 0 || field >= m_fields.count())
        throw Exception(error::kAutoincFieldNotFound, field);
    const FieldDef& def = m_fields[field];
    // The session's own value wins, so each session sees what it last generated or wrote rather
    // than another session's later value.
    if (const std::optional<int64_t> last = session.lastValue(def.objectId()))
        return *last;
    // A shared database gives no table counter to fall back on, so a session with no value of its
    // own gets an error.
    if (session.multiUser())
        throw Exception(error::kNoSequenceLastValue, def.name());
    if (!isAutoIncColumnType(def.columnType()) || static_cast<size_t>(field) >= m_lastValues.size())
        return 0;
    return m_lastValues[static_cast<size_t>(field)];
}

void FieldManager::applyDefaults(std::span<uint8_t> record) const {
    for (int32_t i = 0; i < m_fields.count(); ++i) {
        const FieldDef& def = m_fields[i];
        // A field counts as having a default only when defaultValue is not NULL; when an
        // expression exists, its result is used in place of that value.
        if (def.defaultValue().isNull())
            continue;
        Variant value = def.defaultExpression() ? def.defaultExpression()->evaluate() : def.defaultValue();
        if (value.dataType() != def.dataType())
            value.convertTo(def.dataType());
        std::span<uint8_t> slot = fieldSlot(record, def, i);
        const std::span<const uint8_t> bytes = value.bytes();
        if (bytes.size() > slot.size())
            throw Exception(error::kBufferSizeExceeded);
        std::memcpy(slot.data(), bytes.data(), bytes.size());
        // The rest of the slot is zeroed, so a 3-byte value in an 8-byte slot leaves 5 zero bytes
        // rather than old contents.
        std::fill(slot.begin() + static_cast<std::ptrdiff_t>(bytes.size()), slot.end(), uint8_t{0});
        // The null flag follows the value that was written.
        setFieldNull(record, i, value.isNull());
    }
}

bool FieldManager::hasBlobFields() const {
    bool found = false;
    // The loop does not stop at the first BLOB field, so every BLOB field's block size is checked
    // and the first zero in field order throws.
    for (int32_t i = 0; i < m_fields.count(); ++i) {
        const FieldDef& def = m_fields[i];
        if (!isBlobStorageType(def.dataType()))
            continue;
        if (def.blobBlockSize() == 0)
            throw Exception(error::kBlobBlockSizeZero, def.name());
        found = true;
    }
    return found;
}

void FieldManager::saveLastValues(Stream& stream) const {
    uint8_t bytes[8];
    // The stream gets a 4-byte count and then 8 bytes per counter; three fields give 4 + 24 = 28
    // bytes.
    storeLE<int32_t>(bytes, static_cast<int32_t>(m_lastValues.size()));
    stream.writeExact(bytes, 4, error::kLastValuesWrite);
    for (int64_t value : m_lastValues) {
        storeLE<int64_t>(bytes, value);
        stream.writeExact(bytes, 8, error::kLastValuesWrite);
    }
}

void FieldManager::loadLastValues(Stream& stream) {
    uint8_t bytes[8];
    stream.readExact(bytes, 4, error::kLastValuesRead);
    const int32_t count = loadLE<int32_t>(bytes);
    // The new counters are built on the side and assigned only at the end, so a read that throws
    // leaves the current counters in place.
    std::vector<int64_t> values(static_cast<size_t>(m_fields.count()), 0);
    // The count may lie: values are read one by one, so a short stream fails at its end.
    for (int32_t i = 0; i < count; ++i) {
        stream.readExact(bytes, 8, error::kLastValuesRead);
        // Values beyond the field count are still read so the stream is consumed past them, then
        // dropped. A negative count reads nothing and leaves every counter 0.
        if (i < m_fields.count())
            values[static_cast<size_t>(i)] = loadLE<int64_t>(bytes);
    }
    m_lastValues = std::move(values);
}

void FieldManager::setLastValues(const std::vector<int64_t>& values) {
    std::vector<int64_t> kept(static_cast<size_t>(m_fields.count()), 0);
    // Copies only as many values as both sides have; the rest stay 0.
    std::copy_n(values.begin(), std::min(values.size(), kept.size()), kept.begin());
    m_lastValues = std::move(kept);
}

}  // namespace rk
