// The type of a page number. Pages of a file are numbered from 0 (the first PFS page); -1 means
// "no page" (the end of a chain, a page not allocated yet). Numbers are at most 2^31 - 1, but
// arithmetic that derives positions or bitmap places from them runs in 64 bits.
#pragma once

#include <cstdint>

namespace rk {

using PageNo = int32_t;

// "No page": the end of a page chain, a page without a number yet.
constexpr PageNo kNoPage = -1;

}  // namespace rk
