// Value buffers: making them, converting them between storage types and comparing them.
//
// A value buffer holds one value in its storage type's encoding (data_types.h): text zero-
// terminated (UTF-8 bytes or UTF-16 units), integers and floats little-endian, dates as day
// numbers, times as milliseconds, date-times as both, logicals as 16 bits, currency as a double;
// CLOB content has no terminator. New buffers are MemoryBlocks owned by the caller; buffers that
// are only read are passed as spans. compareValues() is the one comparison routine behind every
// ordering of the engine: index keys, sorting, WHERE comparisons and constraint checks.
#pragma once

#include <cstdint>
#include <span>

#include "engine/base/memory_manager.h"
#include "engine/types/compare_result.h"
#include "engine/types/data_types.h"

namespace rk {

// One operand of compareValues(): a value buffer of `type`, borrowed for the call. Text ends at
// its terminator or at the end of the span, whichever comes first.
struct ValueRef {
    StorageType type = StorageType::None;
    std::span<const uint8_t> bytes;
    bool isNull = false;
};

// partialLength for a partial comparison against the whole second operand.
inline constexpr int32_t kWholeKey = INT32_MAX;

struct CompareOptions {
    // -1 compares whole values. Otherwise text is compared partially: the second operand is a
    // key cut to its first partialLength characters (code points, kWholeKey for all), and the
    // first operand is Equal when it starts with the key's base letters (accents and case do not
    // count), else Less or Greater by the full order. All values Equal to one key form one
    // contiguous run of the full order, Less values before it and Greater ones after it (see
    // collateTextPrefix()). Other types ignore it.
    int32_t partialLength = -1;
    // Text only: compare ignoring case (accents still count).
    bool caseInsensitive = false;
};

// A buffer of `type` from a native value: for text types a zero-terminated UTF-8 (Char, String,
// Clob) or UTF-16 (WideChar, WideString, WideClob) string, for Extended a long double, for
// Logical a uint16, for DateTime a TimeStamp, otherwise the value itself. Empty CLOB text gives
// an empty block. Throws 30054 "Cannot copy data into new memory" for Blob, Bytes and VarBytes,
// whose length a pointer cannot tell.
MemoryBlock makeValueBuffer(StorageType type, const void* value);

// A new buffer of type `to` holding the value in `value` (a buffer of type `from`).
// Throws 30052 "Cannot cast from '%s' to '%s'" when there is no rule for the pair and 30051 with
// the same text when the conversion itself fails (malformed text, overflow, impossible date, a
// buffer too short for its type).
MemoryBlock convertValue(std::span<const uint8_t> value, StorageType from, StorageType to);

// The comparison kernel: NULLs first (FirstNull, SecondNull, BothNull), then values of one type
// as they are, values of different types in their common type (data_types.h). Text follows the
// collation (collation.h), bytes compare byte for byte. Throws 30044 for types with no common
// type, 30047 for a common type with no order (BLOB, var bytes), 30140 "Value is Null" for an
// operand without bytes that is not flagged NULL, the conversion errors of convertValue() and
// the collation errors of collation.h.
CompareResult compareValues(const ValueRef& a, const ValueRef& b, const CompareOptions& options = {});
// compareValues() folded to -1 (Less, FirstNull), 1 (Greater, SecondNull) or 0 (Equal, BothNull).
int compareValuesSigned(const ValueRef& a, const ValueRef& b, const CompareOptions& options = {});

}  // namespace rk
