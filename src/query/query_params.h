// How a query's parameters reach the SQL layer. A query holds the dataset framework's parameters
// (data::Params: a name, a field type and a value each, one per ":name" of its text); before each
// run of its statements it hands them to the SQL processor as engine values (SQLParams), one per
// parameter and in order, so that the lexer can put each value into its parameter tokens.
#pragma once

#include "data/params.h"
#include "engine/expr/sql_params.h"
#include "engine/types/variant.h"

namespace rk {

// The engine value `param` is handed over as:
//   - a parameter with a field type gets the engine's storage type of that field type (the engine's
//     type-name table): a NULL of that type when the parameter is null, else its value converted
//     into that type;
//   - times go as date-times (a time of day on no date, as the engine converts a time);
//   - BLOB and graphic parameters go as binary data made of the bytes of the value's text, and
//     memo parameters as a text BLOB of those bytes;
//   - a parameter without a type and without a value is an untyped NULL.
// Throws 30289 for a field type no column type stands for, the engine's conversion errors for a
// value that does not convert, and DataError for an array value.
Variant sqlParamValue(const data::Param& param);

// Appends one SQLParam per parameter of `params`, in order, named as the parameter.
void appendSqlParams(const data::Params& params, SQLParams& target);

}  // namespace rk
