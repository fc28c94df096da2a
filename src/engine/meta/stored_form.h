// The pieces every stored definition is made of: little-endian integers, short names and values,
// each written or read whole or failing with the error of the member it holds.
//
// A short read or write throws the member's "Cannot read from stream" / "Cannot write to stream"
// entry of the error table. Values read that no definition can hold (a negative count, a type
// byte out of range, a name prefix that disagrees with its length) throw the member's "Invalid
// %s read from stream" entry with the position where the value starts, before anything is
// allocated for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/error_codes.h"
#include "engine/base/stream.h"
#include "engine/types/variant.h"

namespace rk::stored {

// The longest name a definition holds, in bytes: names are stored behind one length byte.
inline constexpr size_t kMaxNameLength = 255;

// Throws 30610 "Name is longer than 255 bytes: '%s'" when `name` does not fit a length byte.
void checkName(std::string_view name);

void writeByte(Stream& stream, uint8_t value, const ErrorDef& error);
void writeBool(Stream& stream, bool value, const ErrorDef& error);
void writeInt32(Stream& stream, int32_t value, const ErrorDef& error);
void writeInt64(Stream& stream, int64_t value, const ErrorDef& error);
// The length byte and the characters in one write. `name` holds at most 255 bytes.
void writeName(Stream& stream, std::string_view name, const ErrorDef& error);

uint8_t readByte(Stream& stream, const ErrorDef& error);
// Any byte but 0 reads as true.
bool readBool(Stream& stream, const ErrorDef& error);
int32_t readInt32(Stream& stream, const ErrorDef& error);
int64_t readInt64(Stream& stream, const ErrorDef& error);
// A length byte (`lengthError`) and that many characters (`textError`).
std::string readName(Stream& stream, const ErrorDef& lengthError, const ErrorDef& textError);

// Throws `error` (a kDamagedDefinitionText entry) naming `what`, the value and its position.
[[noreturn]] void throwDamaged(const ErrorDef& error, std::string_view what, int64_t value, int64_t position);

// Checks a count read just before the position (`width` bytes wide) against the bytes left in the
// stream, every item taking at least `minItemSize` bytes; throws `error` naming `what` when the
// count is negative or the stream cannot hold that many items.
void checkCount(Stream& stream, int64_t count, int64_t minItemSize, int width, const ErrorDef& error,
                std::string_view what);

// A value in the stored form of Variant (short writes 10179..10182).
void writeValue(Stream& stream, const Variant& value);
// Reads a stored Variant (short reads 10183..10186) and refuses one that no Variant of this engine
// holds: a storage type out of range, a value without a type, a fixed-size value of the wrong
// size or a text without its terminating zero (10186, naming `what`).
Variant readValue(Stream& stream, std::string_view what);

}  // namespace rk::stored
