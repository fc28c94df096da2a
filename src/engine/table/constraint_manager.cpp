/*
 * Checks records against a table's primary-key, unique, not-null and check constraints, and keeps
 * those constraints tied to the table's fields and indexes by object id. resolveConstraint() turns
 * the names a constraint holds into ids, so it must run before checkRecord(), which looks fields
 * up by id. addConstraintForIndex() builds and resolves the key constraint of a new primary or
 * unique index, and dropConstraintsOfIndex() removes it again. generateNames() gives unnamed
 * not-null and check constraints a name built from the table and field. Key uniqueness itself is
 * answered by the KeyLookup the caller passes in.
 */
#include "engine/table/constraint_manager.h"

#include "engine/base/exception.h"
#include "engine/os/system.h"
#include "engine/table/record_format.h"
#include "engine/types/value_buffer.h"

namespace rk {
namespace {

// A violation: thrown when the caller asked for it, else answered as false.
bool fail(bool raise, const Exception& error) {
    // Returning false lets each violation in checkRecord end with a single "return fail(...)"
    // whether or not the caller wants an exception.
    if (raise)
        throw error;
    return false;
}

}  // namespace

ConstraintManager::ConstraintManager(ConstraintDefs& constraints, const FieldDefs& fields, const IndexDefs& indexes)
    : m_constraints(constraints), m_fields(fields), m_indexes(indexes) {}

// Gives -1 when no field has that object id, for example after the field was dropped; every caller
// tests for a negative result before indexing m_fields.
int32_t ConstraintManager::fieldNumber(int32_t fieldId) const {
    return m_fields.indexOfId(fieldId);
}

bool ConstraintManager::checkRecord(KeyLookup& keys, int32_t session, std::span<const uint8_t> record, bool raise,
                                    bool inserting, std::span<const uint8_t> original) {
    // When inserting, the record's key is looked up as it stands. When updating, the lookup also
    // gets the record as read, so a row that keeps its own key is not reported as its own
    // duplicate.
    auto duplicate = [&](int32_t indexId) {
        // A table with no records cannot hold a clash, so the index is not searched at all.
        if (keys.recordCount(session) == 0)
            return false;
        return inserting ? !keys.isKeyUnique(session, indexId, record)
                         : !keys.isKeyUniqueForUpdate(session, indexId, original, record);
    };
    for (int i = 0; i < m_constraints.count(); ++i) {
        const ConstraintDef& constraint = m_constraints[i];
        switch (constraint.constraintType()) {
            case ConstraintType::Primary: {
                const auto& key = static_cast<const UniqueConstraintDef&>(constraint);
                std::string names;
                // The key fails only when every one of its columns is NULL, and a key column whose
                // field is gone counts as NULL. A partly NULL key goes on to the duplicate test. A
                // key with no columns keeps allNull true and fails.
                bool allNull = true;
                for (const KeyColumn& column : key.columns()) {
                    if (!names.empty())
                        names += ',';
                    // Collects the column names for the error, e.g. "ID,CODE" for a two-column
                    // key.
                    names += column.name;
                    const int32_t field = fieldNumber(column.fieldId);
                    allNull = allNull && (field < 0 || isFieldNull(record, field));
                }
                if (allNull)
                    return fail(raise, Exception(error::kPrimaryKeyNull, constraint.name(), names));
                if (duplicate(constraint.targetId()))
                    return fail(raise, Exception(error::kPrimaryKeyDuplicate, constraint.name()));
                break;
            }
            case ConstraintType::Unique:
                if (duplicate(constraint.targetId()))
                    return fail(raise, Exception(error::kUniqueDuplicate, constraint.name()));
                break;
            case ConstraintType::NotNull: {
                const int32_t field = fieldNumber(constraint.targetId());
                // A missing field throws even when raise is false, because it is a broken
                // definition rather than a violation by this record.
                if (field < 0)
                    throw Exception(error::kNotNullFieldMissing, constraint.targetId());
                if (isFieldNull(record, field))
                    return fail(raise, Exception(error::kNotNullViolated, constraint.name(), m_fields[field].name()));
                break;
            }
            case ConstraintType::Check: {
                const auto& check = static_cast<const CheckConstraintDef&>(constraint);
                const int32_t field = fieldNumber(constraint.targetId());
                if (field < 0)
                    throw Exception(error::kCheckFieldMissing, constraint.targetId());
                // A NULL value satisfies a check constraint, so neither bound is tested.
                if (isFieldNull(record, field))
                    break;
                const FieldDef& def = m_fields[field];
                const ValueRef value{def.dataType(), fieldSlot(record, def, field), false};
                // Wraps a bound in the same ValueRef form as the field value, so compareValues
                // compares both in the field's terms.
                auto bound = [](const Variant& v) { return ValueRef{v.dataType(), v.bytes(), v.isNull()}; };
                // A NULL bound is not enforced. For example, with a minimum of 10 and a value of
                // 7, compareValues(10, 7) is Greater, so the record is reported as below the
                // minimum. A value equal to the bound passes.
                if (!check.minValue().isNull() &&
                    compareValues(bound(check.minValue()), value) == CompareResult::Greater) {
                    return fail(raise, Exception(error::kCheckBelowMinimum, constraint.name(), def.name(),
                                                 check.minValue().asString()));
                }
                // Mirrors the minimum test: with a maximum of 100 and a value of 120,
                // compareValues(100, 120) is Less, so the record is above the maximum.
                if (!check.maxValue().isNull() &&
                    compareValues(bound(check.maxValue()), value) == CompareResult::Less) {
                    return fail(raise, Exception(error::kCheckAboveMaximum, constraint.name(), def.name(),
                                                 check.maxValue().asString()));
                }
                break;
            }
            default:
                // Any other constraint type stops the check with an exception whatever raise says.
                throw Exception(error::kCheckTypeNotImplemented);
        }
    }
    return true;
}

void ConstraintManager::resolveConstraint(ConstraintDef& constraint) {
    switch (constraint.constraintType()) {
        case ConstraintType::Primary:
        case ConstraintType::Unique: {
            const bool primary = constraint.constraintType() == ConstraintType::Primary;
            const IndexDef* index = m_indexes.findByName(constraint.targetName());
            // The error code tells a primary index from a unique one only for the message. Both
            // cases otherwise resolve the same way.
            if (!index)
                throw Exception(primary ? error::kPrimaryIndexNotFound : error::kUniqueIndexNotFound,
                                constraint.targetName());
            // The target id is stored before the columns are resolved. If a column's field is not
            // found, the throw leaves the target id and any earlier columns already updated.
            constraint.setTargetId(index->objectId());
            for (KeyColumn& column : static_cast<UniqueConstraintDef&>(constraint).columns()) {
                const FieldDef* field = m_fields.fieldByName(column.name);
                if (!field)
                    throw Exception(primary ? error::kPrimaryFieldNotFound : error::kUniqueFieldNotFound, column.name);
                column.fieldId = field->objectId();
            }
            break;
        }
        case ConstraintType::NotNull:
        case ConstraintType::Check: {
            const FieldDef* field = m_fields.fieldByName(constraint.targetName());
            if (!field)
                throw Exception(error::kResolveFieldNotFound, constraint.targetName());
            constraint.setTargetId(field->objectId());
            break;
        }
        default:
            throw Exception(error::kResolveTypeNotImplemented);
    }
}

void ConstraintManager::resolveAll() {
    for (int i = 0; i < m_constraints.count(); ++i)
        resolveConstraint(m_constraints[i]);
}

void ConstraintManager::generateNames(std::string_view tableName) {
    for (int i = 0; i < m_constraints.count(); ++i) {
        ConstraintDef& constraint = m_constraints[i];
        if (!constraint.name().empty())
            continue;
        std::string base;
        if (constraint.constraintType() == ConstraintType::NotNull)
            base = "$C_NotNull$";
        else if (constraint.constraintType() == ConstraintType::Check)
            base = "$C_Check$";
        else
            throw Exception(error::kNameTypeNotImplemented);
        // For example, a not-null constraint on field QTY of table ORDERS becomes
        // "$C_NotNull$ORDERS$QTY".
        base += std::string(tableName) + "$" + constraint.targetName();
        std::string name = base;
        // While another constraint holds the name, a random number below 65535 is appended to the
        // base and the lookup repeats, so the loop ends only on a name that is free.
        while (m_constraints.findByName(name))
            name = base + std::to_string(os::randomBelow(65535));
        constraint.setName(name);
    }
}

void ConstraintManager::addConstraintForIndex(const IndexDef& index, int32_t objectId, std::string_view tableName) {
    if (!index.primary() && !index.unique())
        return;
    UniqueConstraintDef& key = index.primary() ? m_constraints.addPrimary() : m_constraints.addUnique();
    std::string name = index.primary() ? "C_PK" : "C_Unique";
    for (const IndexColumn& column : index.columns()) {
        name += "$" + column.fieldName;
        // Field ids start at -1 and are filled in by resolveConstraint below. A primary index on
        // ID and CODE yields "C_PK$ID$CODE".
        key.columns().push_back(KeyColumn{column.fieldName, -1});
    }
    key.setName(name);
    key.setObjectId(objectId);
    key.setTableName(tableName);
    key.setTargetName(index.name());
    try {
        resolveConstraint(key);
    } catch (...) {
        // The code takes the new key to be the list's last entry and removes it before rethrowing,
        // so a failed resolve does not leave an unresolved constraint behind.
        m_constraints.remove(m_constraints.count() - 1);
        throw;
    }
}

void ConstraintManager::dropConstraintsOfIndex(int32_t indexId) {
    for (int i = 0; i < m_constraints.count(); ++i) {
        const ConstraintType type = m_constraints[i].constraintType();
        if ((type == ConstraintType::Primary || type == ConstraintType::Unique) &&
            m_constraints[i].targetId() == indexId) {
            m_constraints.remove(i);
            // Stops at the first match, so at most one constraint is removed per call.
            return;
        }
    }
}

}  // namespace rk
