/*
 * Turns a cursor's edit result code into an error whose message and description come from the same
 * lookup. The constructor runs describe() once for the message text and once for the stored
 * description, so both always agree, and it keeps the engine's exception, if any, as the cause.
 */
#include "components/engine_error.h"

#include <array>
#include <utility>

namespace rk {

namespace {

constexpr std::string_view kPrefix = "Reelkeep Engine Error # ";

// The fixed descriptions, by code; -8 takes the cursor's message instead.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 12> kDescriptions{{
    {-1, "Error adding record"},
    {-2, "Error updating record"},
    {-3, "Error deleting record"},
    {-4, "Error updating record - record was modified by other process"},
    {-5, "Error deleting record - record was modified by other process"},
    {-6, "Error updating record - record was deleted by other process"},
    {-7, "Error deleting record - record was deleted by other process"},
    {-9, "Cannot update record in temporary mode"},
    {-10, "Cannot delete record in temporary mode"},
    {-11, "Cannot cancel operation in temporary mode"},
    {-12, "Record is locked"},
    {-13, "Table is locked"},
}};

// Builds the full message text. For code -12 it gives "Reelkeep Engine Error # -12 Record is
// locked". An unknown code gives an empty description, so the message ends in a trailing space.
std::string engineMessage(std::int32_t code, std::string_view description) {
    std::string message(kPrefix);
    message += std::to_string(code);
    message += ' ';
    message += description;
    return message;
}

}  // namespace

// -8 is tested first because it has no entry in the table. Any other code is found by a linear
// search over the twelve entries, and an unknown code falls through to an empty string.
std::string EngineError::describe(std::int32_t code, std::string_view cursorMessage) {
    if (code == -8)
        return std::string(cursorMessage);
    for (const auto& [known, text] : kDescriptions) {
        if (known == code)
            return std::string(text);
    }
    return {};
}

EngineError::EngineError(std::int32_t code, std::string_view cursorMessage, std::exception_ptr cause)
    : DatabaseError({}, engineMessage(code, describe(code, cursorMessage))),
      m_code(code),
      m_description(describe(code, cursorMessage)),
      m_cause(std::move(cause)) {}

}  // namespace rk
