// AdvIndexDef / AdvIndexDefs: the components' own description of a table's indexes: the columns
// (";"-separated names), which of them sort descending or ignore case, the framework's index
// options, each column's maximum indexed size and whether the index is a temporary one (an
// index a sort made for one session, named "TEMPORARY_INDEX_" and a number).
//
// Ownership: a list owns its items; a reference to an item stays valid until the list is cleared
// or assigned. Not thread-safe.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/field_defs.h"

namespace rk {

struct AdvIndexDef {
    std::string name;
    std::string fields;         // ";"-separated
    std::string descFields;     // the columns sorted descending
    std::string caseInsFields;  // the columns compared ignoring case
    data::IndexOptions options;
    std::string maxIndexedSizes;  // each column's maximum indexed size in decimal, ";"-separated
    bool temporary = false;
};

// Whether `name` is the name the engine gives a temporary index: "TEMPORARY_INDEX_" (any letter
// case) followed by one or more digits and nothing else.
bool isTemporaryIndexName(std::string_view name);

class AdvIndexDefs {
public:
    AdvIndexDefs() = default;
    AdvIndexDefs(const AdvIndexDefs& other) { assign(other); }
    AdvIndexDefs& operator=(const AdvIndexDefs& other);

    int count() const { return static_cast<int>(m_items.size()); }
    AdvIndexDef& at(int index) { return *m_items.at(static_cast<std::size_t>(index)); }
    const AdvIndexDef& at(int index) const { return *m_items.at(static_cast<std::size_t>(index)); }

    AdvIndexDef& add();
    void clear() { m_items.clear(); }
    // Clears, then copies every item of `other`; with `skipTemporary` the temporary indexes (the
    // flag set, or a temporary index's name) are left out, and every other index is kept whatever
    // words its name holds.
    void assign(const AdvIndexDefs& other, bool skipTemporary = false);

private:
    std::vector<std::unique_ptr<AdvIndexDef>> m_items;
};

}  // namespace rk
