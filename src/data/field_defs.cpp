/*
 * Provides the field and index definition lists that describe a dataset's physical columns and
 * indexes, plus the name helpers they share. All name lookups use sameName(), so names match
 * case-insensitively for ASCII letters only. Field definitions reject duplicate names and number
 * themselves from 1 in insertion order. Index definitions may be unnamed. They can be looked up
 * either by name or by the ";"-separated field list they cover, where an exact list wins over an
 * index that merely starts with the wanted fields.
 */
#include "data/field_defs.h"

#include "data/data_errors.h"

namespace rk::data {
namespace {

// Folds only 'A'–'Z'. Other bytes, including non-ASCII ones, must match exactly.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameFieldList(const std::vector<std::string>& a, const std::vector<std::string>& b, std::size_t count) {
    // Compares only the first `count` names, so a longer list can match a shorter one as a prefix.
    // Either list being shorter than `count` fails.
    if (a.size() < count || b.size() < count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!sameName(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> splitFieldNames(std::string_view names) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // Using <= lets the text after the last ';' (or the whole text when there is none) be
    // processed once more. For example, " A ; ;B" yields {"A","B"}, and "" yields an empty list.
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string_view::npos) {
            end = names.size();
        }
        std::string_view name = names.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        // Blank or empty pieces are dropped rather than kept as empty names.
        if (first != std::string_view::npos) {
            const auto last = name.find_last_not_of(" \t");
            result.emplace_back(name.substr(first, last - first + 1));
        }
        start = end + 1;
    }
    return result;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

FieldDef& FieldDefs::at(int index) {
    if (index < 0 || index >= count()) {
        throw DataError(std::string(message::kFieldIndexOutOfRange));
    }
    return m_items[static_cast<std::size_t>(index)];
}

const FieldDef& FieldDefs::at(int index) const {
    // Shares the bounds check of the non-const overload. That overload only returns a reference
    // and does not modify the list.
    return const_cast<FieldDefs*>(this)->at(index);
}

FieldDef& FieldDefs::add(std::string name, FieldType dataType, int size, bool required) {
    // The duplicate check is case-insensitive, so "ID" and "id" cannot both be added.
    if (indexOf(name) >= 0) {
        throw DataError(formatMessage(message::kDuplicateFieldName, {name}));
    }
    FieldDef& def = m_items.emplace_back();
    def.name = std::move(name);
    def.dataType = dataType;
    def.size = size;
    def.required = required;
    // Taken after the new item is appended, so the first definition gets fieldNo 1, the second
    // gets 2, and so on.
    def.fieldNo = count();
    return def;
}

void FieldDefs::clear() {
    m_items.clear();
}

int FieldDefs::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (sameName(m_items[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const FieldDef* FieldDefs::find(std::string_view name) const {
    const int index = indexOf(name);
    return index < 0 ? nullptr : &m_items[static_cast<std::size_t>(index)];
}

const FieldDef& FieldDefs::get(std::string_view name) const {
    const FieldDef* def = find(name);
    if (def == nullptr) {
        throw DataError(formatMessage(message::kFieldNotFound, {name}));
    }
    return *def;
}

IndexOptions::IndexOptions(std::initializer_list<IndexOption> options) {
    for (IndexOption option : options) {
        set(option);
    }
}

void IndexOptions::set(IndexOption option, bool on) {
    const auto bit = static_cast<std::uint8_t>(option);
    // Each option's enum value is used as its bit mask. Passing on=false clears only that bit.
    m_bits = static_cast<std::uint8_t>(on ? (m_bits | bit) : (m_bits & ~bit));
}

IndexDef& IndexDefs::at(int index) {
    if (index < 0 || index >= count()) {
        throw DataError(std::string(message::kFieldIndexOutOfRange));
    }
    return m_items[static_cast<std::size_t>(index)];
}

const IndexDef& IndexDefs::at(int index) const {
    return const_cast<IndexDefs*>(this)->at(index);
}

IndexDef& IndexDefs::add(std::string name, std::string fields, IndexOptions options) {
    // Any number of unnamed indexes may be added. Only non-empty names are checked for duplicates.
    if (!name.empty() && indexOf(name) >= 0) {
        throw DataError(formatMessage(message::kDuplicateName, {name}));
    }
    IndexDef& def = m_items.emplace_back();
    def.name = std::move(name);
    def.fields = std::move(fields);
    def.options = options;
    return def;
}

void IndexDefs::clear() {
    m_items.clear();
}

int IndexDefs::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (sameName(m_items[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const IndexDef* IndexDefs::find(std::string_view name) const {
    const int index = indexOf(name);
    return index < 0 ? nullptr : &m_items[static_cast<std::size_t>(index)];
}

const IndexDef* IndexDefs::findForFields(std::string_view fields) const {
    const std::vector<std::string> wanted = splitFieldNames(fields);
    // An empty or all-blank request matches no index.
    if (wanted.empty()) {
        return nullptr;
    }
    // First pass: an index over exactly the wanted fields, in the same order. For "A;B", an index
    // on "a;b" is chosen over an earlier one on "A;B;C".
    for (const IndexDef& def : m_items) {
        const std::vector<std::string> own = def.fieldList();
        if (own.size() == wanted.size() && sameFieldList(own, wanted, wanted.size())) {
            return &def;
        }
    }
    // Second pass: the first index whose leading fields are the wanted ones. For "A;B", an index
    // on "A;B;C" qualifies, but one on "B;A" or "A" does not.
    for (const IndexDef& def : m_items) {
        if (sameFieldList(def.fieldList(), wanted, wanted.size())) {
            return &def;
        }
    }
    return nullptr;
}

const IndexDef& IndexDefs::getForFields(std::string_view fields) const {
    const IndexDef* def = findForFields(fields);
    if (def == nullptr) {
        throw DataError(formatMessage(message::kNoIndexForFields, {fields}));
    }
    return *def;
}

}  // namespace rk::data
