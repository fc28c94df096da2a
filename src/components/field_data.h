// The native data of a field between the engine's record and the dataset framework. The cursor
// hands a column out in the dataset layer's representation (engine/table/record_format.h: the
// slot's bytes, with ShortInt widened to 16 bits, Cardinal to 64 and Single and Extended to a
// double); the framework expects its own native form (data/field_type.h). They differ for the
// integer types of other widths (a Byte column read as a Word field, a SmallInt column as an
// autoincrement field), for date-times (the engine's day number and milliseconds as two 32-bit
// integers; the framework's day number x 86400000 + milliseconds as a double) and for byte
// arrays (the framework's VarBytes carries a 16-bit length). Dates (day numbers counted from
// 0001-01-01 = 1) and times (milliseconds since midnight) have the same form on both sides.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/field.h"
#include "engine/session/cursor.h"

namespace rk {

// Visible column `fieldNo` of `record` into `destination` (field.dataSize() bytes; null only asks
// whether there is a value); false when the column is NULL. `scratch` is working memory.
bool readFieldData(const Cursor& cursor, std::int32_t fieldNo, std::span<const std::uint8_t> record,
                   const data::Field& field, void* destination, std::vector<std::uint8_t>& scratch);

// Writes `source` (the field's native data; null makes the column NULL) into column `fieldNo`.
// Throws DataError kFieldValueOutOfRange for an integer the column cannot hold, and the cursor's
// errors (20056 for a text too long for its column).
void writeFieldData(const Cursor& cursor, std::int32_t fieldNo, std::span<std::uint8_t> record,
                    const data::Field& field, const void* source, std::vector<std::uint8_t>& scratch);

}  // namespace rk
