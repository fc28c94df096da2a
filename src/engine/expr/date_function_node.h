// DateFunctionNode: the clock functions, TODATE, TOSTRING and EXTRACT.
//
//   SYSDATE, NOW, CURRENT_TIMESTAMP (code 40): the local date and time at evaluation, DateTime;
//   CURRENT_DATE (41): Date; CURRENT_TIME (42): Time;
//   TODATE(s, 'format') (43): s read by the date format (date_format.h): Date when the format has
//     date tokens only, Time when it has time tokens only, else DateTime;
//   TOSTRING(d, 'format') (44): d written by the format, String of the format's longest output;
//   EXTRACT(part FROM x) (45): YEAR, MONTH or DAY of x as a date, HOUR, MINUTE or SECOND of x as
//     a time, Word.
// NULL operands give NULL.
#pragma once

#include <memory>
#include <string>

#include "engine/expr/expr_node.h"
#include "engine/types/date_format.h"

namespace rk {

enum class DatePart : uint8_t { Year, Month, Day, Hour, Minute, Second };

// Ownership: owns its operand (none for the clock functions) and its formatter, made once from
// the constant format text.
class DateFunctionNode : public ExprNode {
public:
    // A clock function (40-42).
    static Ptr clock(ExprOperator op);
    // TODATE or TOSTRING of `operand` by `format`.
    static Ptr formatted(ExprOperator op, Ptr operand, std::string format);
    static Ptr extract(DatePart part, Ptr operand);

    Ptr clone() const override { return Ptr(new DateFunctionNode(*this)); }
    DatePart part() const { return m_part; }
    const std::string& format() const { return m_format; }

    // Throws 30130 "Unknown operator: '%s'" for a code that is no date function; TODATE 30643
    // "Cannot read '%s' by date format '%s': %s" for text the format cannot read (and 30129 for
    // a missing AM/PM word); TOSTRING and EXTRACT the conversion errors of a value that is no
    // date, and 30640 "Invalid argument for function '%s': %s" for one outside the calendar.
    const Variant& getValue() override;
    // Throws 30287 "Unknown operator: '%s'" for a code that is no date function.
    ColumnType getDataType() const override;
    // TOSTRING: the longest text the format makes; else 0.
    int32_t getDataSize() const override;

private:
    explicit DateFunctionNode(ExprOperator op) : ExprNode(op) {}
    DateFunctionNode(const DateFunctionNode& other) = default;

    std::string m_format;
    std::shared_ptr<const DateFormatter> m_formatter;
    DatePart m_part = DatePart::Year;
};

}  // namespace rk
