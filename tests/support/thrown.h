// Catching the engine's exception in a test.
#pragma once

#include <gtest/gtest.h>

#include "engine/base/exception.h"

namespace rk::test {

// Runs `action`, which must throw an rk::Exception, and returns that exception; records a test
// failure (and returns an exception with code 0) when nothing is thrown.
template <typename Action>
Exception thrown(Action&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no engine error was thrown";
    return Exception(0, "nothing thrown");
}

// The code of the engine error `action` throws, or 0 when it throws none.
template <typename Action>
int errorCodeOf(Action&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.code();
    }
    return 0;
}

}  // namespace rk::test
