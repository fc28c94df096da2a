// FieldManager: a table's field definitions at work: default values and autoincrement counters.
//
// Counters: one signed 64-bit counter per field (0 for fields that are not autoincrement), reset
// to each field's initial value when the definitions are set and when the table is emptied. A
// generated value is the counter advanced by the field's increment (1 when that is 0); past a
// non-zero maximum it wraps to the minimum (cycled) or fails (20160). An explicit value greater
// than the counter becomes the counter. The last value each session generated or wrote is kept by
// the session (SessionSequences) under the field's object id.
//
// Stored form of the counters (kept in the table header): a count (int32), then that many int64
// values, little-endian, in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/stream.h"
#include "engine/meta/field_def.h"

namespace rk {

// The last autoincrement values a session has seen, by the field's object id. The session layer
// implements it; tests use a map.
class SessionSequences {
public:
    virtual ~SessionSequences() = default;
    virtual std::optional<int64_t> lastValue(int32_t fieldObjectId) const = 0;
    virtual void setLastValue(int32_t fieldObjectId, int64_t value) = 0;
    // A session of a database shared with other processes has no table counter to fall back on.
    virtual bool multiUser() const = 0;
};

// Owned by the table data next to the definitions it reads, which must outlive it. Not
// thread-safe: the database's lock admits one caller.
class FieldManager {
public:
    explicit FieldManager(const FieldDefs& fields);

    const FieldDefs& fields() const { return m_fields; }
    const std::vector<int64_t>& lastValues() const { return m_lastValues; }

    // Every autoincrement field's counter to its initial value, every other to 0.
    void resetAutoinc();
    // Advances field `field`'s counter and returns it. Throws 30402 for a bad field number, 30403
    // when the field has no counter, 20160 past the maximum of a field that does not cycle.
    int64_t nextAutoincValue(int32_t field);
    // nextAutoincValue(), remembered in the session as the field's last value.
    int64_t generateAutoincValue(SessionSequences& session, int32_t field);
    // For a record being inserted: a NULL autoincrement field gets a generated value; a value
    // written by the caller that is greater than the counter becomes the counter.
    void applyAutoinc(SessionSequences& session, std::span<uint8_t> record);
    // The session's last value of the field; without one 30012 in a shared database, else the
    // table's counter (0 for a field that is not autoincrement).
    int64_t getLastAutoincValue(const SessionSequences& session, int32_t field) const;

    // Writes every field's default into a new record (an expression's value converted to the
    // field's type) and clears its null flag. Throws 20056 when a value is larger than its slot.
    void applyDefaults(std::span<uint8_t> record) const;

    // Whether a field holds BLOB values; throws 10421 for the first BLOB field whose block size
    // is 0.
    bool hasBlobFields() const;

    // Counters as stored elsewhere; a count other than the field count keeps what the fields have
    // (missing counters are 0, extra ones dropped).
    void setLastValues(const std::vector<int64_t>& values);
    void saveLastValues(Stream& stream) const;
    // Throws 30621 for a short stream; a stored count other than the field count keeps what the
    // fields have (missing counters are 0, extra ones dropped).
    void loadLastValues(Stream& stream);

private:
    const FieldDefs& m_fields;
    std::vector<int64_t> m_lastValues;
};

}  // namespace rk
