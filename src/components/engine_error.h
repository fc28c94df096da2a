// EngineError: a cursor's refusal of an edit (the edit result codes of engine/session/cursor.h)
// raised by a dataset after it started an edit, posted, cancelled, deleted or added a record. The
// message is "Reelkeep Engine Error # <code> <description>", the description being the code's
// fixed text, the cursor's own message for a failed check (-8), and empty for a code the table
// does not know. It is a kind of DatabaseError, and through it of the framework's DataError.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "components/database_error.h"

namespace rk {

class EngineError : public DatabaseError {
public:
    // `cursorMessage` is the description of code -8 and ignored for the others; `cause` is the
    // engine's exception behind a -8 when the cursor kept it.
    EngineError(std::int32_t code, std::string_view cursorMessage = {}, std::exception_ptr cause = nullptr);

    std::int32_t errorCode() const noexcept { return m_code; }
    // The engine's own exception of a failed check (code -8), or null: a caller that reports
    // engine errors rethrows it in place of this wrapper.
    const std::exception_ptr& cause() const noexcept { return m_cause; }
    const std::string& description() const noexcept { return m_description; }

    // The description of a code: its fixed text, `cursorMessage` for -8, empty when unknown.
    static std::string describe(std::int32_t code, std::string_view cursorMessage);

private:
    std::int32_t m_code;
    std::string m_description;
    std::exception_ptr m_cause;
};

}  // namespace rk
