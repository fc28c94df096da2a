// The engine's one message formatting routine.
//
// Engine messages hold printf-like placeholders (%s, %d, ...) of the form
// "%" [index ":"] ["-"] [width] ["." precision] type, with the types
// d u x (integers), e f g n m (floating point), s (text), p (pointer) and "%%" for a percent
// sign. Width and precision may be "*", taken from the next integer argument. Unlike printf the
// routine checks every argument against its placeholder: a mismatch or a missing argument makes
// the whole call fail instead of printing garbage.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rk {

// One argument of formatText(): an integer, a floating-point number, a text or a pointer.
// Holds a view for text, so it must not outlive the argument it was made from.
class FormatArg {
public:
    enum class Kind { Integer, Float, Text, Pointer };

    template <std::integral T>
    requires(!std::same_as<T, bool>) FormatArg(T value)
        : m_kind(Kind::Integer), m_integer(static_cast<int64_t>(value)) {}
    FormatArg(double value) : m_kind(Kind::Float), m_float(value) {}
    FormatArg(long double value) : m_kind(Kind::Float), m_float(static_cast<double>(value)) {}
    FormatArg(std::string_view value) : m_kind(Kind::Text), m_text(value) {}
    FormatArg(const std::string& value) : m_kind(Kind::Text), m_text(value) {}
    FormatArg(const char* value) : m_kind(Kind::Text), m_text(value ? value : "") {}
    FormatArg(const void* value) : m_kind(Kind::Pointer), m_pointer(value) {}

    Kind kind() const { return m_kind; }
    int64_t integer() const { return m_integer; }
    double floating() const { return m_float; }
    std::string_view text() const { return m_text; }
    const void* pointer() const { return m_pointer; }

private:
    Kind m_kind;
    int64_t m_integer = 0;
    double m_float = 0;
    std::string_view m_text;
    const void* m_pointer = nullptr;
};

// Formats `format` with `args`. Returns nothing when a placeholder is malformed, names an
// argument that is missing, or meets an argument of the wrong kind. Extra arguments are ignored.
std::optional<std::string> formatText(std::string_view format, std::span<const FormatArg> args);

}  // namespace rk
