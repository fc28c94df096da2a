/*
 * Keeps the owner's list and each component's back pointer in step. A component adds itself to its
 * owner when made and erases itself when destroyed. An owner destroyed first nulls each
 * component's pointer, so the components' later destructors skip it. endLoading calls each
 * component's loaded() hook once loading is over.
 */
#include "components/component.h"

#include <algorithm>
#include <exception>

#include "components/database_error.h"

namespace rk {

ComponentOwner::~ComponentOwner() {
    for (Component* component : m_components)
        component->m_owner = nullptr;
}

void ComponentOwner::endLoading() {
    m_loading = false;
    std::exception_ptr first;
    // A component may make or free others while it takes up its state: walk a copy, skipping
    // those that left meanwhile.
    const std::vector<Component*> made = m_components;
    for (Component* component : made) {
        if (std::find(m_components.begin(), m_components.end(), component) == m_components.end())
            continue;
        try {
            component->loaded();
        } catch (...) {
            // Only the first exception is kept and later ones are dropped. It is rethrown after
            // the loop, so every remaining component still gets its loaded() call.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

Component::Component(ComponentOwner* owner) : m_owner(owner) {
    if (m_owner != nullptr)
        m_owner->m_components.push_back(this);
}

Component::~Component() {
    if (m_owner != nullptr)
        std::erase(m_owner->m_components, this);
}

void Component::setName(std::string name) {
    if (name == m_name)
        return;
    m_name = std::move(name);
    nameChanged();
}

void Component::fail(std::string_view text) const {
    throw DatabaseError(m_name, text);
}

}  // namespace rk
