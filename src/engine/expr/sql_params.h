// Parameters of an SQL statement.
//
// The query fills an SQLParams list before each run; the lexer copies a parameter's value into
// every parameter token while it splits the text, so parsers never look values up again and a
// value is never turned back into SQL text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/token.h"

namespace rk {

// One parameter: a value and the name it is referred to by.
struct SQLParam {
    std::string name;
    Variant value;
};

// An ordered list of parameters. Owns its parameters; references returned by addParam() and
// item() stay valid until clear() or destruction. Not thread-safe.
class SQLParams {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    // Requires 0 <= index < count().
    SQLParam& item(int index) { return *m_items[static_cast<size_t>(index)]; }
    const SQLParam& item(int index) const { return *m_items[static_cast<size_t>(index)]; }

    // Appends a parameter with an empty name and a null value and returns it.
    SQLParam& addParam();
    void clear() { m_items.clear(); }

    // The first parameter whose name equals `name` ignoring case (both upper-cased by the user
    // locale's rules, as the engine compares every name), or null.
    const SQLParam* findParam(std::string_view name) const;

private:
    std::vector<std::unique_ptr<SQLParam>> m_items;
};

}  // namespace rk
