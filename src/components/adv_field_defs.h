// AdvFieldDef / AdvFieldDefs: the components' own description of a table's columns, between the
// framework's FieldDefs (name, type, size, required) and the engine's FieldDefs and
// ConstraintDefs. An item keeps everything the engine can store about a column (default value,
// value range, autoincrement and BLOB settings) in a form the table component can copy, compare
// and edit before it creates or restructures a table (definition_conversions.h converts).
//
// Ownership: a list owns its items; a reference to an item stays valid until the item is removed
// or the list cleared or assigned. Names are matched ignoring the case of ASCII letters. Not
// thread-safe.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/meta/field_def.h"
#include "engine/types/data_types.h"
#include "engine/types/variant.h"

namespace rk {

struct AdvFieldDef {
    std::string name;
    // The engine field's object id; lets a restructure follow a column whose name changed.
    std::int32_t objectId = -1;
    ColumnType columnType = ColumnType::None;
    // NOT NULL.
    bool required = false;
    std::int32_t size = 0;
    // Null: none.
    Variant defaultValue;
    Variant minValue;
    Variant maxValue;
    std::int64_t autoincIncrement = 1;
    std::int64_t autoincInitialValue = 0;
    std::int64_t autoincMinValue = 0;
    std::int64_t autoincMaxValue = std::numeric_limits<std::int64_t>::max();
    bool autoincCycled = false;
    // 0 none; 1 to 3 the compression algorithms of BLOB values.
    std::uint8_t blobCompressionAlgorithm = 0;
    // The compression level, 1 to 9 when an algorithm is set.
    std::uint8_t blobCompressionMode = 0;
    std::int32_t blobBlockSize = FieldDef::kDefaultBlobBlockSize;
};

class AdvFieldDefs {
public:
    AdvFieldDefs() = default;
    AdvFieldDefs(const AdvFieldDefs& other) { assign(other); }
    AdvFieldDefs& operator=(const AdvFieldDefs& other);

    int count() const { return static_cast<int>(m_items.size()); }
    AdvFieldDef& at(int index) { return *m_items.at(static_cast<std::size_t>(index)); }
    const AdvFieldDef& at(int index) const { return *m_items.at(static_cast<std::size_t>(index)); }

    // A new item with the defaults, appended.
    AdvFieldDef& add();
    // Clears, then copies every item of `other` whole (values copied, not shared).
    void assign(const AdvFieldDefs& other);
    // The first item of that name (ignoring case), or null.
    AdvFieldDef* find(std::string_view name) const;
    // Removes the first item of that name; throws 30349 "Field '%s' not found" when there is none.
    void remove(std::string_view name);
    void clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<AdvFieldDef>> m_items;
};

}  // namespace rk
