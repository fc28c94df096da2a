// Values between the dataset framework (data::Value) and the engine (Variant), for the keys of
// Locate and Lookup and for the SQL layer. Both count days from 0001-01-01 = 1 and times in
// milliseconds since midnight; the framework's DateTime (day x 86400000 + milliseconds) becomes
// the engine's time stamp (day, milliseconds).
#pragma once

#include <vector>

#include "data/value.h"
#include "engine/types/variant.h"

namespace rk {

// Throws DataError kCannotConvert for an array (several values need keyVariants()).
Variant toVariant(const data::Value& value);
// The engine value as the framework's kind of it (texts as Text, BLOB content as Bytes).
data::Value toValue(const Variant& value);
// One variant per key value: the elements of an array, or the single value.
std::vector<Variant> keyVariants(const data::Value& keys);

}  // namespace rk
