// ConstraintManager: a table's constraints, tied to its fields and indexes and checked before a
// record is written.
//
// Resolution: a primary or unique key names its index (TargetName) and its columns' fields; a not
// null or check constraint names its field. Resolving stores their object ids, so checks find
// them by id however they are renamed later. Checking goes through the constraints in list order
// and stops at the first violation: with `raise` it throws that constraint's error, otherwise it
// answers false. A check changes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"

namespace rk {

// Whether a key is taken already; the index manager answers over its B-trees.
class KeyLookup {
public:
    virtual ~KeyLookup() = default;
    // Records of the table as `session` sees it.
    virtual int64_t recordCount(int32_t session) = 0;
    // No entry of index `indexId` has the key of `record`.
    virtual bool isKeyUnique(int32_t session, int32_t indexId, std::span<const uint8_t> record) = 0;
    // The key of `edited` is free, or it is the key `original` (the record as read) had.
    virtual bool isKeyUniqueForUpdate(int32_t session, int32_t indexId, std::span<const uint8_t> original,
                                      std::span<const uint8_t> edited) = 0;
};

// Owned by the table data next to the definitions, which must outlive it. Not thread-safe.
class ConstraintManager {
public:
    ConstraintManager(ConstraintDefs& constraints, const FieldDefs& fields, const IndexDefs& indexes);

    ConstraintDefs& constraints() { return m_constraints; }

    // Throws the violated constraint's error when `raise` (30330, 30319, 30320, 30026, 30029,
    // 30030; 30024 / 30028 for a field that is gone, 30036 for an unknown type), else answers
    // false. `original` is the record as read before editing (ignored when inserting).
    bool checkRecord(KeyLookup& keys, int32_t session, std::span<const uint8_t> record, bool raise, bool inserting,
                     std::span<const uint8_t> original = {});

    // Stores the ids of what `constraint` names. Throws 30325 / 30326 for a missing index,
    // 30331 / 30332 / 30027 for a missing field, 30037 for an unknown type.
    void resolveConstraint(ConstraintDef& constraint);
    void resolveAll();
    // Names every unnamed not-null and check constraint "$C_NotNull$table$field" /
    // "$C_Check$table$field", with a random number appended while the name is taken. Throws 30038
    // for an unnamed constraint of another type.
    void generateNames(std::string_view tableName);
    // The key constraint of a primary or unique index ("C_PK$col..." / "C_Unique$col..."), with
    // the object id `objectId`, resolved; nothing for other indexes.
    void addConstraintForIndex(const IndexDef& index, int32_t objectId, std::string_view tableName);
    // Deletes the first primary or unique constraint on index `indexId`.
    void dropConstraintsOfIndex(int32_t indexId);

private:
    // The field number of the field with object id `fieldId`, or -1.
    int32_t fieldNumber(int32_t fieldId) const;

    ConstraintDefs& m_constraints;
    const FieldDefs& m_fields;
    const IndexDefs& m_indexes;
};

}  // namespace rk
