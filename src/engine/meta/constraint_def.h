// ConstraintDef, its four kinds (primary key, unique, not null, range check) and ConstraintDefs.
//
// A constraint names its scope, its table and its target: for not null and check the field, for
// unique and primary the index, each by name and object id. The scope and the table id are kept,
// copied and stored as given; the engine itself leaves them empty (empty name, id 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/meta/meta_object_def.h"
#include "engine/types/variant.h"

namespace rk {

// The kind of a constraint; the numbers are stored in front of each constraint.
enum class ConstraintType : uint8_t {
    Primary = 0,
    Unique = 2,
    NotNull = 3,
    Check = 4,
};

// The members every constraint has. Ownership: owned by one ConstraintDefs. Thread-safety: none.
// Invariants: the three names hold at most 255 bytes each (setters throw 30610).
class ConstraintDef : public MetaObjectDef {
public:
    virtual ConstraintType constraintType() const = 0;

    const std::string& scopeName() const { return m_scopeName; }
    void setScopeName(std::string_view name);
    int32_t scopeId() const { return m_scopeId; }
    void setScopeId(int32_t id) { m_scopeId = id; }
    // The table's name is filled in when the constraints are handed to a table; the id never is.
    const std::string& tableName() const { return m_tableName; }
    void setTableName(std::string_view name);
    int32_t tableId() const { return m_tableId; }
    void setTableId(int32_t id) { m_tableId = id; }
    const std::string& targetName() const { return m_targetName; }
    void setTargetName(std::string_view name);
    int32_t targetId() const { return m_targetId; }
    void setTargetId(int32_t id) { m_targetId = id; }

    void assign(const MetaObjectDef& other) override;
    // The stored form of not null and check constraints: three ids, then three names, each behind
    // one byte holding the name's stored size (length byte and characters).
    void loadFromStream(Stream& stream) override;
    void saveToStream(Stream& stream) const override;

protected:
    // Writes / reads the ids and names with four-byte sizes, as unique and primary keys store them.
    void saveWideNames(Stream& stream) const;
    void loadWideNames(Stream& stream);

private:
    std::string m_scopeName;
    int32_t m_scopeId = 0;
    std::string m_tableName;
    int32_t m_tableId = 0;
    std::string m_targetName;
    int32_t m_targetId = -1;
};

class NotNullConstraintDef : public ConstraintDef {
public:
    std::string_view className() const override { return "NotNullConstraintDef"; }
    ConstraintType constraintType() const override { return ConstraintType::NotNull; }

protected:
    std::unique_ptr<MetaObjectDef> createEmpty() const override { return std::make_unique<NotNullConstraintDef>(); }
};

// A range check of the target field: NULL bounds impose nothing.
class CheckConstraintDef : public ConstraintDef {
public:
    std::string_view className() const override { return "CheckConstraintDef"; }
    ConstraintType constraintType() const override { return ConstraintType::Check; }

    const Variant& minValue() const { return m_minValue; }
    void setMinValue(const Variant& value) { m_minValue = value; }
    const Variant& maxValue() const { return m_maxValue; }
    void setMaxValue(const Variant& value) { m_maxValue = value; }

    void assign(const MetaObjectDef& other) override;
    // The not-null form followed by the two bounds as stored values.
    void loadFromStream(Stream& stream) override;
    void saveToStream(Stream& stream) const override;

protected:
    std::unique_ptr<MetaObjectDef> createEmpty() const override { return std::make_unique<CheckConstraintDef>(); }

private:
    Variant m_minValue;
    Variant m_maxValue;
};

// One column of a unique or primary key: the field's name (at most 255 bytes when stored) and id.
struct KeyColumn {
    std::string name;
    int32_t fieldId = -1;

    bool operator==(const KeyColumn&) const = default;
};

// A unique key over the columns of its target index.
class UniqueConstraintDef : public ConstraintDef {
public:
    std::string_view className() const override { return "UniqueConstraintDef"; }
    ConstraintType constraintType() const override { return ConstraintType::Unique; }

    std::vector<KeyColumn>& columns() { return m_columns; }
    const std::vector<KeyColumn>& columns() const { return m_columns; }

    void assign(const MetaObjectDef& other) override;
    // Ids, names with four-byte sizes, then the columns. A column name over 255 bytes throws
    // 30610 before anything is written.
    void loadFromStream(Stream& stream) override;
    void saveToStream(Stream& stream) const override;

protected:
    std::unique_ptr<MetaObjectDef> createEmpty() const override { return std::make_unique<UniqueConstraintDef>(); }

private:
    std::vector<KeyColumn> m_columns;
};

// The primary key: a unique key of type Primary.
class PrimaryConstraintDef : public UniqueConstraintDef {
public:
    std::string_view className() const override { return "PrimaryConstraintDef"; }
    ConstraintType constraintType() const override { return ConstraintType::Primary; }

protected:
    std::unique_ptr<MetaObjectDef> createEmpty() const override { return std::make_unique<PrimaryConstraintDef>(); }
};

// The constraints of a table, of all four kinds. createAndAdd() has no one kind to make and throws
// 30339; the add...() operations make each kind. Thread-safety: none.
class ConstraintDefs : public TypedDefs<ConstraintDef> {
public:
    std::string_view className() const override { return "ConstraintDefs"; }

    NotNullConstraintDef& addNotNull();
    CheckConstraintDef& addCheck();
    PrimaryConstraintDef& addPrimary();
    UniqueConstraintDef& addUnique();

    // A new empty constraint of `type`; null for a type no class has.
    static std::unique_ptr<ConstraintDef> create(ConstraintType type);

    // Re-creates each constraint of `other` by its type (30035 "Not implemented yet" for a type
    // no class has) and copies it; a name met twice throws 10424.
    void assignDefs(const MetaObjectDefs& other) override;
    // Each constraint is preceded by its type byte; reading an unknown one throws 30316 "Unknown
    // Constraint Type: '%d'".
    void saveToStream(Stream& stream) const override;

protected:
    const ErrorDef& countWriteError() const override;
    const ErrorDef& countReadError() const override;
    const ErrorDef& badCountError() const override;
    int64_t minStoredSize() const override;
    std::unique_ptr<MetaObjectDef> loadDef(Stream& stream) const override;
};

}  // namespace rk
