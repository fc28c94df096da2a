// FieldList: the ordered fields of one dataset. The list owns its fields; a field's index() is
// its position. Persistent fields stay for the dataset's life; default ones are removed when
// the dataset closes (removeDefaultFields()). Lookups by name ignore the case of ASCII letters.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "data/field.h"

namespace rk::data {

class FieldList {
public:
    int count() const { return static_cast<int>(m_fields.size()); }
    // Throws DataError kFieldIndexOutOfRange.
    Field& at(int index) const;
    Field* find(std::string_view name) const;
    int indexOf(const Field& field) const;

    // Appends `field`; throws DataError kDuplicateFieldName when a field of that name is listed.
    Field& add(std::unique_ptr<Field> field);
    void removeDefaultFields();
    void clear() { m_fields.clear(); }
    bool hasPersistentFields() const;

    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

private:
    std::vector<std::unique_ptr<Field>> m_fields;
};

}  // namespace rk::data
