// Stand-in for the engine's value holder until engine/types/variant.h is available: a nullable
// text or integer, enough for the lexer to carry parameter values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace rk {

class Variant {
public:
    Variant() = default;
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    void setNull() { m_value = std::monostate(); }
    void setAsString(std::string_view text) { m_value = std::string(text); }
    void setAsLargeInt(int64_t value) { m_value = value; }
    std::string asString() const { return isNull() ? std::string() : std::get<std::string>(m_value); }
    int64_t asLargeInt() const { return std::get<int64_t>(m_value); }

private:
    std::variant<std::monostate, std::string, int64_t> m_value;
};

}  // namespace rk
