// The outcome of the engine's one comparison routine (value_buffer.h), shared by the value
// buffers, the Variant and everything that orders values.
#pragma once

#include <cstdint>

namespace rk {

// The numbers are those every caller of the comparison routine relies on.
enum class CompareResult : uint8_t {
    Equal = 0,
    Less = 1,
    Greater = 2,
    FirstNull = 3,   // only the first operand is NULL
    SecondNull = 4,  // only the second operand is NULL
    BothNull = 5,
};

}  // namespace rk
