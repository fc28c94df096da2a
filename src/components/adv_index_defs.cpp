/*
 * Implements the test for temporary-index names and the copying and filtering of an index list.
 * The list holds its items through unique_ptr, so each copy makes a new AdvIndexDef for every item
 * it keeps.
 */
#include "components/adv_index_defs.h"

namespace rk {

bool isTemporaryIndexName(std::string_view name) {
    constexpr std::string_view kPrefix = "TEMPORARY_INDEX_";
    // The name must be longer than the prefix, so "TEMPORARY_INDEX_" on its own is not temporary,
    // and it must be followed by digits only: "temporary_index_12" passes, "TEMPORARY_INDEX_1a"
    // fails.
    if (name.size() <= kPrefix.size() || !data::sameName(name.substr(0, kPrefix.size()), kPrefix))
        return false;
    for (const char c : name.substr(kPrefix.size())) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

AdvIndexDefs& AdvIndexDefs::operator=(const AdvIndexDefs& other) {
    if (this != &other)
        assign(other);
    return *this;
}

AdvIndexDef& AdvIndexDefs::add() {
    m_items.push_back(std::make_unique<AdvIndexDef>());
    return *m_items.back();
}

void AdvIndexDefs::assign(const AdvIndexDefs& other, bool skipTemporary) {
    // Assigning a list to itself cannot copy from itself, so in that case the temporary items are
    // erased in place.
    if (this == &other) {
        if (skipTemporary)
            std::erase_if(m_items,
                          [](const auto& item) { return item->temporary || isTemporaryIndexName(item->name); });
        return;
    }
    // The kept copies are built in a separate vector and moved in at the end, so a copy that
    // throws leaves m_items as it was.
    std::vector<std::unique_ptr<AdvIndexDef>> copies;
    for (const auto& item : other.m_items) {
        if (skipTemporary && (item->temporary || isTemporaryIndexName(item->name)))
            continue;
        copies.push_back(std::make_unique<AdvIndexDef>(*item));
    }
    m_items = std::move(copies);
}

}  // namespace rk
