/*
 * Evaluates the clock functions, TODATE, TOSTRING and EXTRACT. The factories set up what each
 * needs: no operand for the clock functions, an operand plus a formatter parsed once from the
 * format text for TODATE and TOSTRING, and an operand plus a date part for EXTRACT. getDataType
 * and getDataSize read the formatter only for the operators that have one. getValue reads the
 * clock on every call, or evaluates the single child and converts it, wrapping parse and calendar
 * failures in engine exceptions that name the text or the function.
 */
#include "engine/expr/date_function_node.h"

#include "engine/base/exception.h"
#include "engine/os/system.h"
#include "engine/types/conversion_error.h"

namespace rk {

ExprNode::Ptr DateFunctionNode::clock(ExprOperator op) {
    return Ptr(new DateFunctionNode(op));
}

ExprNode::Ptr DateFunctionNode::formatted(ExprOperator op, Ptr operand, std::string format) {
    auto node = std::unique_ptr<DateFunctionNode>(new DateFunctionNode(op));
    node->m_children.push_back(std::move(operand));
    // The formatter is built from `format` before the move below empties it; because it is a
    // shared pointer to a const formatter, clones made by the default copy share it.
    node->m_formatter = std::make_shared<const DateFormatter>(format);
    node->m_format = std::move(format);
    return node;
}

ExprNode::Ptr DateFunctionNode::extract(DatePart part, Ptr operand) {
    auto node = std::unique_ptr<DateFunctionNode>(new DateFunctionNode(ExprOperator::Extract));
    node->m_children.push_back(std::move(operand));
    node->m_part = part;
    return node;
}

ColumnType DateFunctionNode::getDataType() const {
    switch (m_operator) {
        case ExprOperator::CurrentDateTime:
            return ColumnType::DateTime;
        case ExprOperator::CurrentDate:
            return ColumnType::Date;
        case ExprOperator::CurrentTime:
            return ColumnType::Time;
        case ExprOperator::ToDate:
            // TODATE's type follows the format's tokens, so it is fixed when the node is built.
            return m_formatter->resultType();
        case ExprOperator::ToString:
            return ColumnType::String;
        case ExprOperator::Extract:
            return ColumnType::Word;
        default:
            throw Exception(error::kUnknownDateTypeOperator, operatorDisplayName(m_operator));
    }
}

int32_t DateFunctionNode::getDataSize() const {
    // Checking the operator first keeps the null formatter of clock and EXTRACT nodes from being
    // read.
    return m_operator == ExprOperator::ToString ? m_formatter->outputLength() : 0;
}

const Variant& DateFunctionNode::getValue() {
    switch (m_operator) {
        case ExprOperator::CurrentDateTime:
        case ExprOperator::CurrentDate:
        case ExprOperator::CurrentTime: {
            // One clock reading serves both the day number and the time number, so a DateTime's
            // parts come from the same instant.
            const os::LocalTime now = os::localTime();
            const int32_t day = encodeDayNumber(now.year, now.month, now.day);
            const int32_t time = encodeTimeNumber(now.hour, now.minute, now.second, now.millisecond);
            if (m_operator == ExprOperator::CurrentDate) {
                m_value.clear(StorageType::Date);
                m_value.setAsDateNumber(day);
            } else if (m_operator == ExprOperator::CurrentTime) {
                m_value.clear(StorageType::Time);
                m_value.setAsTimeNumber(time);
            } else {
                m_value.clear(StorageType::DateTime);
                m_value.setAsTimeStamp(TimeStamp{day, time});
            }
            return m_value;
        }
        case ExprOperator::ToDate:
        case ExprOperator::ToString:
        case ExprOperator::Extract:
            break;
        default:
            // Unknown codes stop here, before child(0) is read below.
            throw Exception(error::kUnknownDateOperator, operatorDisplayName(m_operator));
    }
    const Variant& operand = child(0).getValue();
    if (m_operator == ExprOperator::ToDate) {
        const StorageType type = columnTypeToStorageType(m_formatter->resultType());
        // The value is cleared first so that a NULL operand still yields a NULL of the format's
        // type.
        m_value.clear(type);
        if (operand.isNull()) {
            return m_value;
        }
        const std::string text = operand.asString();
        DateTime value = 0;
        try {
            value = m_formatter->parse(text);
        } catch (const ConversionError& failure) {
            // The message carries the text, the format and the parser's own reason.
            throw Exception(error::kToDateInvalidText, text, m_format, failure.message());
        }
        if (type == StorageType::Date) {
            m_value.setAsDate(value);
        } else if (type == StorageType::Time) {
            m_value.setAsTime(value);
        } else {
            m_value.setAsDateTime(value);
        }
        return m_value;
    }
    try {
        if (m_operator == ExprOperator::ToString) {
            m_value.clear(StorageType::String);
            if (!operand.isNull()) {
                m_value.setAsString(m_formatter->format(operand.asDateTime()));
            }
            return m_value;
        }
        m_value.clear(StorageType::Word);
        if (operand.isNull()) {
            return m_value;
        }
        int part = 0;
        // This relies on the enum order: Year, Month and Day come first, so they read the day
        // number and the other parts read the time number.
        if (m_part <= DatePart::Day) {
            const CalendarDate date = decodeDayNumber(operand.asDateNumber());
            part = m_part == DatePart::Year ? date.year : m_part == DatePart::Month ? date.month : date.day;
        } else {
            const ClockTime time = decodeTimeNumber(operand.asTimeNumber());
            part = m_part == DatePart::Hour ? time.hour : m_part == DatePart::Minute ? time.minute : time.second;
        }
        m_value.setAsWord(static_cast<uint16_t>(part));
    } catch (const ConversionError& failure) {
        // A date outside the calendar (a day number past 9999).
        throw Exception(error::kFunctionDomainError, functionName(m_operator), failure.message());
    }
    return m_value;
}

}  // namespace rk
