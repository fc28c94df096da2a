// Field definitions and record buffers for tests of the table layer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/table/field_manager.h"

namespace rk::test {

// Appends a field and gives it the next object id (from 100).
inline FieldDef& addField(FieldDefs& fields, const std::string& name, ColumnType type, int32_t size = 0) {
    FieldDef& field = fields.createAndAdd();
    field.setName(name);
    field.setDataType(type, size);
    field.setObjectId(100 + fields.count() - 1);
    return field;
}

// A record buffer of the fields' memory size with every field NULL.
inline std::vector<uint8_t> nullRecord(const FieldDefs& fields) {
    std::vector<uint8_t> record(static_cast<size_t>(fields.memoryRecordSize()), 0);
    for (int32_t i = 0; i < fields.nullFlagsSize(); ++i)
        record[static_cast<size_t>(i)] = 0xFF;
    return record;
}

// Session sequences in a map.
class MapSequences : public SessionSequences {
public:
    explicit MapSequences(bool shared = false) : m_shared(shared) {}
    std::optional<int64_t> lastValue(int32_t id) const override {
        auto it = values.find(id);
        return it == values.end() ? std::nullopt : std::optional<int64_t>(it->second);
    }
    void setLastValue(int32_t id, int64_t value) override { values[id] = value; }
    bool multiUser() const override { return m_shared; }

    std::map<int32_t, int64_t> values;

private:
    bool m_shared;
};

}  // namespace rk::test
