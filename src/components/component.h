// Component and ComponentOwner: the naming and grouping the session and database components
// share with the datasets above them.
//
// A ComponentOwner stands for one window or data module of the program: the components made for
// it register with it, so that a session naming itself after its component can hand that name
// to every database and dataset of the same owner, and a dataset finds the database placed
// beside it. Between beginLoading() and endLoading() an owner's components keep the states they
// are given (a database's Connected, a session's Active) and take them up only when loading ends,
// in whatever order the properties were set.
//
// Ownership: an owner does not own its components; a component leaves its owner when destroyed,
// and an owner destroyed first leaves its components without one. Not thread-safe: components
// live on the program's main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rk {

class Component;

class ComponentOwner {
public:
    ComponentOwner() = default;
    ~ComponentOwner();
    ComponentOwner(const ComponentOwner&) = delete;
    ComponentOwner& operator=(const ComponentOwner&) = delete;

    // The owner's components, in the order they were made.
    const std::vector<Component*>& components() const { return m_components; }

    bool loading() const { return m_loading; }
    void beginLoading() { m_loading = true; }
    // Every component takes up the state it was given while loading (Component::loaded()), in
    // the order they were made; the first failure is passed on after the others had their turn.
    void endLoading();

private:
    friend class Component;
    std::vector<Component*> m_components;
    bool m_loading = false;
};

class Component {
public:
    explicit Component(ComponentOwner* owner = nullptr);
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    ComponentOwner* owner() const { return m_owner; }
    // The component's own name (a database's "dbVideos"); it prefixes the messages of its checks.
    const std::string& name() const { return m_name; }
    void setName(std::string name);
    // Whether the owner is loading its components.
    bool loading() const { return m_owner != nullptr && m_owner->loading(); }

protected:
    friend class ComponentOwner;
    virtual void nameChanged() {}
    // The owner has finished loading.
    virtual void loaded() {}
    // Throws DatabaseError with `text`, prefixed by this component's name.
    [[noreturn]] void fail(std::string_view text) const;

private:
    ComponentOwner* m_owner;
    std::string m_name;
};

// A component bound to a session by the session's name: a database, a dataset. A session that
// names itself automatically gives its name to every one of these of its owner.
class SessionBound {
public:
    virtual ~SessionBound() = default;
    virtual const std::string& sessionName() const = 0;
    virtual void setSessionName(std::string name) = 0;
};

}  // namespace rk
