/*
 * Implements the owning list of column descriptions. Items sit behind unique_ptr so references to
 * them survive the vector's growth, and names are matched through data::sameName.
 */
#include "components/adv_field_defs.h"

#include "data/field_defs.h"
#include "engine/base/exception.h"

namespace rk {

AdvFieldDefs& AdvFieldDefs::operator=(const AdvFieldDefs& other) {
    if (this != &other)
        assign(other);
    return *this;
}

AdvFieldDef& AdvFieldDefs::add() {
    m_items.push_back(std::make_unique<AdvFieldDef>());
    return *m_items.back();
}

void AdvFieldDefs::assign(const AdvFieldDefs& other) {
    // Copies are built aside and moved in only at the end, so a throwing copy leaves the list as
    // it was.
    std::vector<std::unique_ptr<AdvFieldDef>> copies;
    copies.reserve(other.m_items.size());
    for (const auto& item : other.m_items)
        copies.push_back(std::make_unique<AdvFieldDef>(*item));
    m_items = std::move(copies);
}

AdvFieldDef* AdvFieldDefs::find(std::string_view name) const {
    for (const auto& item : m_items) {
        if (data::sameName(item->name, name))
            return item.get();
    }
    return nullptr;
}

void AdvFieldDefs::remove(std::string_view name) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (data::sameName((*it)->name, name)) {
            m_items.erase(it);
            return;
        }
    }
    // Unlike find, a missing name is an error here.
    throw Exception(error::kAdvFieldNotFound, name);
}

}  // namespace rk
