// Param and Params: the parameters of an SQL text (":name" markers) as a query holds them. A
// parameter has a name (names may repeat: one parameter per occurrence), a field type, a kind
// (ParamType), a value and a Bound flag that tells whether the program gave it a value. Params
// owns its items in order of occurrence; lookups by name ignore the case of ASCII letters and
// take the first parameter of that name. Not thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "data/field_type.h"
#include "data/value.h"

namespace rk::data {

enum class ParamType : std::uint8_t { Unknown, Input, Output, InputOutput, Result };

class Param {
public:
    explicit Param(std::string name = {}, ParamType paramType = ParamType::Unknown)
        : m_name(std::move(name)), m_paramType(paramType) {}

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    ParamType paramType() const { return m_paramType; }
    void setParamType(ParamType type) { m_paramType = type; }
    // The field type of the value; Unknown until given or taken from a value.
    FieldType dataType() const { return m_dataType; }
    void setDataType(FieldType type);
    bool bound() const { return m_bound; }
    void setBound(bool bound) { m_bound = bound; }

    const Value& value() const { return m_value; }
    // Sets the value and Bound; an Unknown data type becomes the value's type (fieldTypeOf()).
    void setValue(const Value& value);
    bool isNull() const { return m_value.isNull(); }
    // Null value, not bound; the data type stays.
    void clear();

    std::string asString() const { return m_value.toString(); }
    void setAsString(std::string_view text) { setTyped(Value(text), FieldType::String); }
    std::int32_t asInteger() const { return m_value.isNull() ? 0 : m_value.toInt32(); }
    void setAsInteger(std::int32_t value) { setTyped(Value(value), FieldType::Integer); }
    double asFloat() const { return m_value.isNull() ? 0 : m_value.toDouble(); }
    void setAsFloat(double value) { setTyped(Value(value), FieldType::Float); }
    bool asBoolean() const { return !m_value.isNull() && m_value.toBoolean(); }
    void setAsBoolean(bool value) { setTyped(Value(value), FieldType::Boolean); }
    DateTime asDateTime() const { return m_value.isNull() ? DateTime{} : m_value.toDateTime(); }
    void setAsDateTime(DateTime value) { setTyped(Value(value), FieldType::DateTime); }

    // Copies type, kind, value and Bound (not the name).
    void assignValue(const Param& other);

private:
    void setTyped(Value value, FieldType type);

    std::string m_name;
    ParamType m_paramType;
    FieldType m_dataType = FieldType::Unknown;
    Value m_value;
    bool m_bound = false;
};

// The field type a value of `type` is held in (Text: String, Int32: Integer, ...).
FieldType fieldTypeOf(ValueType type);

class Params {
public:
    int count() const { return static_cast<int>(m_items.size()); }
    // Throws DataError kParamIndexOutOfRange.
    Param& at(int index);
    const Param& at(int index) const;
    Param& add(std::string name, ParamType paramType = ParamType::Unknown);
    void clear() { m_items.clear(); }
    Param* find(std::string_view name);
    const Param* find(std::string_view name) const;
    // Throws DataError "Parameter '%s' not found".
    Param& byName(std::string_view name);

    // For each parameter, the first parameter of `source` with the same name gives its value.
    void assignValues(const Params& source);
    // Replaces the list with one Input parameter per ":name" of `sql` (sql_params.h), in order.
    void createFromSql(std::string_view sql);

    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::deque<Param> m_items;
};

}  // namespace rk::data
