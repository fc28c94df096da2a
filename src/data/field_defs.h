// FieldDef/FieldDefs and IndexDef/IndexDefs: the structure a dataset reports when it opens (or
// when asked for its definitions while closed). A dataset fills them in its
// internalInitFieldDefs(); default fields are made from FieldDefs at open.
//
// Names are matched ignoring the case of ASCII letters. Field lists are texts of names separated
// by ";" (blanks around each name are ignored). Both lists own their items; a reference to an
// item stays valid until the list is cleared.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/field_type.h"

namespace rk::data {

// Splits a ";"-separated list of names, trimming blanks around each; empty names are dropped.
std::vector<std::string> splitFieldNames(std::string_view names);
// Whether two names are equal ignoring the case of ASCII letters.
bool sameName(std::string_view a, std::string_view b);

struct FieldDef {
    std::string name;
    FieldType dataType = FieldType::Unknown;
    int size = 0;  // characters for text, bytes for byte types, 0 otherwise
    bool required = false;
    bool readOnly = false;
    int fieldNo = 0;  // position in the record, counted from 1 (set by FieldDefs::add)
};

class FieldDefs {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    // Throws DataError kFieldIndexOutOfRange.
    FieldDef& at(int index);
    const FieldDef& at(int index) const;

    // Appends a definition; its fieldNo is its position from 1. Throws DataError
    // kDuplicateFieldName when a definition of that name exists.
    FieldDef& add(std::string name, FieldType dataType, int size = 0, bool required = false);
    void clear();
    // Position of the definition of that name, or -1.
    int indexOf(std::string_view name) const;
    const FieldDef* find(std::string_view name) const;
    // Throws DataError kFieldNotFound.
    const FieldDef& get(std::string_view name) const;

    // Whether the list reflects the dataset's current structure; a dataset clears the flag when
    // its structure may have changed and refills the list when asked while the flag is clear.
    bool updated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::deque<FieldDef> m_items;
    bool m_updated = false;
};

// Index options as a bit set: the stored numbers of the component definitions.
enum class IndexOption : std::uint8_t {
    Primary = 1,
    Unique = 2,
    Descending = 4,
    CaseInsensitive = 8,
};

class IndexOptions {
public:
    IndexOptions() = default;
    explicit IndexOptions(std::uint8_t bits) : m_bits(bits) {}
    IndexOptions(std::initializer_list<IndexOption> options);

    bool has(IndexOption option) const { return (m_bits & static_cast<std::uint8_t>(option)) != 0; }
    void set(IndexOption option, bool on = true);
    std::uint8_t bits() const { return m_bits; }
    friend bool operator==(const IndexOptions&, const IndexOptions&) = default;

private:
    std::uint8_t m_bits = 0;
};

struct IndexDef {
    std::string name;
    std::string fields;         // ";"-separated
    std::string descFields;     // columns sorted descending, ";"-separated
    std::string caseInsFields;  // columns compared ignoring case, ";"-separated
    IndexOptions options;

    std::vector<std::string> fieldList() const { return splitFieldNames(fields); }
};

class IndexDefs {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    IndexDef& at(int index);
    const IndexDef& at(int index) const;

    IndexDef& add(std::string name, std::string fields, IndexOptions options = {});
    void clear();
    int indexOf(std::string_view name) const;
    const IndexDef* find(std::string_view name) const;

    // The index for a ";"-separated field list: the first whose fields are exactly those names
    // (ignoring case and blanks), else the first whose fields begin with them; none when no
    // index fits or `fields` names nothing.
    const IndexDef* findForFields(std::string_view fields) const;
    // As findForFields(), throwing DataError kNoIndexForFields when none fits.
    const IndexDef& getForFields(std::string_view fields) const;

    bool updated() const { return m_updated; }
    void setUpdated(bool updated) { m_updated = updated; }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::deque<IndexDef> m_items;
    bool m_updated = false;
};

}  // namespace rk::data
