// Value: the typed, nullable value the dataset framework hands between fields, parameters,
// Locate and Lookup keys and the program. A value is null, or one of the kinds of ValueType;
// an Array holds the several values of a multi-field key or Lookup result.
//
// Dates are kept in the framework's calendar: a Date is a day number where 1 is 1 January of
// year 1 (proleptic Gregorian), a Time is milliseconds since midnight (0..86399999), and a
// DateTime is day number x 86400000 + milliseconds of the day. Text is UTF-8.
//
// Conversions (toInt32(), toString(), ...) follow fixed rules (documented in
// docs/data_framework.md) and throw DataError with the messages of data_errors.h when a value
// does not convert. Values are plain copyable data; not thread-safe only in the sense of any
// standard container.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rk::data {

enum class ValueType : std::uint8_t {
    Null = 0,
    Boolean,
    Int16,
    Int32,
    Int64,
    Double,
    Currency,
    Date,
    Time,
    DateTime,
    Text,
    Bytes,
    Array,
};

// The name of a value type as messages show it ("Integer", "Text", ...).
std::string_view valueTypeName(ValueType type);

struct Currency {
    double amount = 0;
    friend bool operator==(const Currency&, const Currency&) = default;
};

struct Date {
    std::int32_t dayNumber = 0;  // 1 = 0001-01-01
    friend auto operator<=>(const Date&, const Date&) = default;
};

struct Time {
    std::int32_t milliseconds = 0;  // since midnight
    friend auto operator<=>(const Time&, const Time&) = default;
};

struct DateTime {
    std::int64_t milliseconds = 0;  // day number x 86400000 + milliseconds of the day
    friend auto operator<=>(const DateTime&, const DateTime&) = default;

    Date date() const;
    Time time() const;
};

inline constexpr std::int64_t kMillisecondsPerDay = 86400000;

// The day number of a calendar date; throws DataError (kNotADate) for a date that does not exist
// or lies outside years 1..9999.
Date makeDate(int year, int month, int day);
// The calendar date of a day number (valid for any day number of years 1..9999).
void splitDate(Date date, int& year, int& month, int& day);
DateTime makeDateTime(Date date, Time time);

using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    Value() = default;
    Value(bool value) : m_data(value) {}
    Value(std::int16_t value) : m_data(value) {}
    Value(std::int32_t value) : m_data(value) {}
    Value(std::int64_t value) : m_data(value) {}
    Value(double value) : m_data(value) {}
    Value(Currency value) : m_data(value) {}
    Value(Date value) : m_data(value) {}
    Value(Time value) : m_data(value) {}
    Value(DateTime value) : m_data(value) {}
    Value(std::string value) : m_data(std::move(value)) {}
    Value(std::string_view value) : m_data(std::string(value)) {}
    Value(const char* value) : m_data(std::string(value)) {}
    Value(Bytes value) : m_data(std::move(value)) {}
    Value(std::vector<Value> elements) : m_data(std::move(elements)) {}

    ValueType type() const { return static_cast<ValueType>(m_data.index()); }
    bool isNull() const { return type() == ValueType::Null; }
    bool isArray() const { return type() == ValueType::Array; }
    // Integer kinds and Double and Currency.
    bool isNumeric() const;

    // Conversions. Null converts to text as "" and to bytes as none; to any other kind it throws
    // kCannotConvert. Text converts by parsing (blanks around it ignored); numbers to integers
    // only when whole and in range (kIntegerOutOfRange).
    bool toBoolean() const;
    std::int16_t toInt16() const;
    std::int32_t toInt32() const;
    std::int64_t toInt64() const;
    double toDouble() const;
    Currency toCurrency() const;
    Date toDate() const;
    Time toTime() const;
    DateTime toDateTime() const;
    std::string toString() const;
    Bytes toBytes() const;
    // The elements of an Array; a single value is an array of itself.
    std::vector<Value> elements() const;

    // The value converted to `type` (Null stays Null).
    Value convertedTo(ValueType type) const;

    // Same kind and same content; Null equals Null.
    friend bool operator==(const Value&, const Value&) = default;

private:
    std::variant<std::monostate, bool, std::int16_t, std::int32_t, std::int64_t, double, Currency, Date, Time, DateTime,
                 std::string, Bytes, std::vector<Value>>
        m_data;
};

// Ordering of two non-null values as the framework's searches compare them: numbers by value
// across kinds, dates and times by their moment, text byte-wise or, with `caseInsensitive`,
// ignoring the case of ASCII letters; kinds that do not compare convert `b` to `a`'s kind.
// Null sorts before every value.
std::strong_ordering compareValues(const Value& a, const Value& b, bool caseInsensitive);

// Whether a record's value matches a Locate key: equal under compareValues(); with
// `partialKey` a text key also matches a text that begins with it.
bool keyMatches(const Value& recordValue, const Value& key, bool caseInsensitive, bool partialKey);

}  // namespace rk::data
