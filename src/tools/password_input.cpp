/*
 * Supplies database passwords to the command-line tools from the RKDB_PASSWORD environment
 * variable or, failing that, from a prompt on a terminal with echo turned off. usePasswordOfUser()
 * sets the environment password first and installs an onPassword callback that prompts only when
 * the variable is unset.
 */
#include "tools/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "components/database.h"
#include "tools/rkdb_commands.h"

namespace rk::tools {

std::string environmentPassword() {
    const char* value = std::getenv("RKDB_PASSWORD");
    return value ? value : "";
}

bool passwordInEnvironment() {
    return std::getenv("RKDB_PASSWORD") != nullptr;
}

std::optional<std::string> readPassword(const std::string& prompt) {
    if (const char* fromEnvironment = std::getenv("RKDB_PASSWORD"))
        return std::string(fromEnvironment);
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;

    std::cerr << prompt << std::flush;
    termios saved{};
    // Echo is turned off only when the terminal's settings could be read, and those same saved
    // settings are put back after the line is read.
    const bool restore = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string password;
    const bool ok = static_cast<bool>(std::getline(std::cin, password));
    if (restore)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
    // End of input gives no password rather than an empty one.
    if (!ok)
        return std::nullopt;
    return password;
}

void usePasswordOfUser(Database& database) {
    database.setPassword(environmentPassword());
    database.onPassword = [](Database& asking) {
        // Returning false lets the refusal stand; true asks for another try with the typed
        // password.
        if (passwordInEnvironment())
            return false;
        auto typed = readPassword("Password: ");
        if (!typed)
            throw Failure("a password is needed: set RKDB_PASSWORD or run from a terminal");
        asking.setPassword(*typed);
        return true;
    };
}

}  // namespace rk::tools
