/*
 * Maps value types to field types and implements the parameter list that queries hold. A Param's
 * data type is fixed by the typed setters, or taken from the first value given through setValue()
 * while it is still Unknown; clear() leaves the type as it is. Params looks names up through
 * sameName() and takes the first match. createFromSql() rebuilds the list from the names
 * parseSqlParameters() returns.
 */
#include "data/params.h"

#include "data/data_errors.h"
#include "data/field_defs.h"
#include "data/sql_params.h"

namespace rk::data {

// Null and Array have no field type and give Unknown; Bytes maps to VarBytes, the length-prefixed
// form.
FieldType fieldTypeOf(ValueType type) {
    switch (type) {
        case ValueType::Null:
            return FieldType::Unknown;
        case ValueType::Boolean:
            return FieldType::Boolean;
        case ValueType::Int16:
            return FieldType::SmallInt;
        case ValueType::Int32:
            return FieldType::Integer;
        case ValueType::Int64:
            return FieldType::LargeInt;
        case ValueType::Double:
            return FieldType::Float;
        case ValueType::Currency:
            return FieldType::Currency;
        case ValueType::Date:
            return FieldType::Date;
        case ValueType::Time:
            return FieldType::Time;
        case ValueType::DateTime:
            return FieldType::DateTime;
        case ValueType::Text:
            return FieldType::String;
        case ValueType::Bytes:
            return FieldType::VarBytes;
        case ValueType::Array:
            return FieldType::Unknown;
    }
    // Reached only for a value outside the enumerators.
    return FieldType::Unknown;
}

void Param::setDataType(FieldType type) {
    m_dataType = type;
}

void Param::setValue(const Value& value) {
    m_value = value;
    m_bound = true;
    // An explicitly set type is kept, so a parameter typed Integer that receives a Text value
    // stays Integer.
    if (m_dataType == FieldType::Unknown) {
        m_dataType = fieldTypeOf(value.type());
    }
}

void Param::setTyped(Value value, FieldType type) {
    m_value = std::move(value);
    m_dataType = type;
    m_bound = true;
}

void Param::clear() {
    m_value = Value();
    m_bound = false;
}

// The name is not copied, which lets assignValues() copy between lists matched by name.
void Param::assignValue(const Param& other) {
    m_paramType = other.m_paramType;
    m_dataType = other.m_dataType;
    m_value = other.m_value;
    m_bound = other.m_bound;
}

Param& Params::at(int index) {
    if (index < 0 || index >= count()) {
        throw DataError(std::string(message::kParamIndexOutOfRange));
    }
    return m_items[static_cast<std::size_t>(index)];
}

const Param& Params::at(int index) const {
    // Reuses the non-const at(), which only reads, so the same range check and exception apply.
    return const_cast<Params*>(this)->at(index);
}

Param& Params::add(std::string name, ParamType paramType) {
    return m_items.emplace_back(std::move(name), paramType);
}

Param* Params::find(std::string_view name) {
    for (Param& param : m_items) {
        if (sameName(param.name(), name)) {
            return &param;
        }
    }
    return nullptr;
}

const Param* Params::find(std::string_view name) const {
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(std::string_view name) {
    Param* param = find(name);
    if (param == nullptr) {
        throw DataError(formatMessage(message::kParameterNotFound, {name}));
    }
    return *param;
}

void Params::assignValues(const Params& source) {
    // Parameters with no match in `source` keep their own values; a name repeated here receives
    // the same first source entry each time.
    for (Param& param : m_items) {
        if (const Param* other = source.find(param.name()); other != nullptr) {
            param.assignValue(*other);
        }
    }
}

void Params::createFromSql(std::string_view sql) {
    // The list is built aside and moved in last, so if anything throws before then the old list
    // stays; old values and types are dropped even for names that reappear.
    std::deque<Param> created;
    for (std::string& name : parseSqlParameters(sql).names) {
        created.emplace_back(std::move(name), ParamType::Input);
    }
    m_items = std::move(created);
}

}  // namespace rk::data
