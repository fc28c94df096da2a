// The conversions among the three forms of a table's structure at the component level: the
// dataset framework's definitions (data::FieldDefs / data::IndexDefs: name, field type, size,
// required; index fields and options), the components' own lists (AdvFieldDefs / AdvIndexDefs:
// everything the engine can store) and the engine's definitions (FieldDefs, IndexDefs,
// ConstraintDefs). Column types and the framework's field types correspond as the engine's
// type-name table says (engine/types/data_types.h), first match winning.
//
// Every conversion clears its target first. The engine's NOT NULL and range-check constraints
// stand for the components' Required, MinValue and MaxValue; primary and unique constraints
// follow the indexes and are made from them. Names going to the engine are cut to 255 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "components/adv_field_defs.h"
#include "components/adv_index_defs.h"
#include "data/field_defs.h"
#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"

namespace rk {

// The framework's field type of a column type, and the column type of a framework field type
// (throws 30289 for a type no column stores).
data::FieldType frameworkFieldType(ColumnType type);
ColumnType columnTypeOf(data::FieldType type);

// A field list: "," counts as ";"; names are trimmed and empty ones dropped.
std::vector<std::string> parseFieldList(std::string_view text);

// Framework definitions to engine fields (name, column type, size): for in-memory and temporary
// tables.
void fieldDefsToEngine(const data::FieldDefs& source, FieldDefs& target);
// Component items to framework definitions (name, field type, size, required).
void advToFieldDefs(const AdvFieldDefs& source, data::FieldDefs& target);
// Framework definitions to component items (name, column type, size, required; the rest default).
void fieldDefsToAdv(const data::FieldDefs& source, AdvFieldDefs& target);
// Component items to engine fields and constraints: each item's field with its settings; unless
// `temporaryTable`, a NOT NULL constraint for a required item and a range check for an item with
// a bound (named "C_NotNull$" / "C_Check$" and the column's name); then a key constraint for every primary or unique
// index of `indexes`.
void advToEngine(const AdvFieldDefs& source, FieldDefs& fields, const IndexDefs& indexes, ConstraintDefs& constraints,
                 bool temporaryTable);
// Engine fields and constraints to component items. Throws 30032 / 30031 for a NOT NULL / range
// check constraint on no field, 30039 for a constraint of another kind.
void engineToAdv(const FieldDefs& fields, const IndexDefs& indexes, const ConstraintDefs& constraints,
                 AdvFieldDefs& target);
// Engine fields to framework definitions; a NOT NULL constraint makes its field required, except
// a field of the framework's autoincrement type.
void engineToFieldDefs(const FieldDefs& fields, const ConstraintDefs& constraints, data::FieldDefs& target);

// One engine index from its parts (lists as parseFieldList() reads them). Throws 20048 for an
// empty name, 20049 for no fields, 20050 for a field `fieldDefs` does not define.
void indexPartsToEngine(IndexDef& target, std::string_view name, std::string_view fields,
                        const data::FieldDefs& fieldDefs, std::string_view maxIndexedSizes,
                        std::string_view caseInsFields, std::string_view descFields, bool temporary,
                        data::IndexOptions options);
// Component indexes to engine indexes through indexPartsToEngine().
void advIndexesToEngine(const AdvIndexDefs& source, const data::FieldDefs& fieldDefs, IndexDefs& target);
// Component indexes to framework index definitions and back (no sizes, not temporary).
void advIndexesToIndexDefs(const AdvIndexDefs& source, data::IndexDefs& target);
void indexDefsToAdvIndexes(const data::IndexDefs& source, AdvIndexDefs& target);
// One engine index to a component index, and a whole list.
void engineIndexToAdv(const IndexDef& source, AdvIndexDef& target);
void engineIndexesToAdv(const IndexDefs& source, AdvIndexDefs& target);

// Normalising before a table is created. Fields: an empty default becomes a null of the column's
// storage type, a default that reads as an expression stays text, any other default and the
// bounds are converted to the storage type; sizes of columns without a length become 0, a GUID's
// 38. Indexes: a column keeps its maximum indexed size only when positive and its column has a
// length, else 20; MaxIndexedSizes is rewritten. Conversion errors pass as the engine raises them.
void normalizeFieldsForCreate(AdvFieldDefs& fields);
void normalizeIndexesForCreate(AdvIndexDefs& indexes, const AdvFieldDefs& fields);

}  // namespace rk
