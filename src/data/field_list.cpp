/*
 * Keeps a dataset's fields as owned pointers in insertion order and finds them by name, ignoring
 * ASCII case, or by identity. Name lookups return the first match.
 */
#include "data/field_list.h"

#include <algorithm>

#include "data/data_errors.h"
#include "data/field_defs.h"

namespace rk::data {

Field& FieldList::at(int index) const {
    if (index < 0 || index >= count()) {
        throw DataError(std::string(message::kFieldIndexOutOfRange));
    }
    return *m_fields[static_cast<std::size_t>(index)];
}

Field* FieldList::find(std::string_view name) const {
    for (const auto& field : m_fields) {
        if (sameName(field->fieldName(), name)) {
            return field.get();
        }
    }
    return nullptr;
}

// Compares addresses, so only a field object held in this list is found; an equal-named field from
// elsewhere gives -1.
int FieldList::indexOf(const Field& field) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].get() == &field) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Field& FieldList::add(std::unique_ptr<Field> field) {
    // The check runs before the push, so a duplicate leaves the list unchanged.
    if (find(field->fieldName()) != nullptr) {
        throw DataError(formatMessage(message::kDuplicateFieldName, {field->fieldName()}));
    }
    m_fields.push_back(std::move(field));
    return *m_fields.back();
}

void FieldList::removeDefaultFields() {
    // Persistent fields keep their relative order, so their positions can shift down.
    std::erase_if(m_fields, [](const std::unique_ptr<Field>& field) { return !field->isPersistent(); });
}

bool FieldList::hasPersistentFields() const {
    return std::any_of(m_fields.begin(), m_fields.end(), [](const auto& field) { return field->isPersistent(); });
}

}  // namespace rk::data
