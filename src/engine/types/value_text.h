// Text forms of numbers, dates and times.
//
// Value conversion renders and reads numbers and dates the way the user's settings say: the
// decimal separator, the order and separator of a short date, the 12- or 24-hour clock, and the
// month and weekday names. Those settings live in one process-wide FormatSettings, taken from the
// user's locale on first use (ICU's default locale) and replaceable at start-up or in tests.
// Reading a float always expects "." whatever the settings; every other routine follows them.
// All failures throw ConversionError.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types/date_time.h"

namespace rk {

enum class DateOrder : uint8_t { YearMonthDay, MonthDayYear, DayMonthYear };

// Plain record of the user's number and date settings.
struct FormatSettings {
    std::string decimalSeparator = ".";
    DateOrder dateOrder = DateOrder::YearMonthDay;
    std::string dateSeparator = "-";
    bool dayLeadingZero = true;
    bool monthLeadingZero = true;
    std::string timeSeparator = ":";
    bool hour12 = false;
    bool hourLeadingZero = true;
    std::string amText = "AM";
    std::string pmText = "PM";
    // January first.
    std::array<std::string, 12> longMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Monday first.
    std::array<std::string, 7> longDayNames{"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    std::array<std::string, 7> shortDayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

    // The settings of an ICU locale id ("de_DE", "en_US"); "" is ICU's default locale.
    static FormatSettings fromLocale(const char* localeId);
};

// The process-wide settings. Not synchronised: replace them before the engine is in use.
const FormatSettings& formatSettings();
void setFormatSettings(const FormatSettings& settings);

// Decimal integers with an optional sign, surrounding blanks allowed.
int32_t textToInt32(std::string_view text);
int64_t textToInt64(std::string_view text);
// A Cardinal's decimal text, 0 to 4294967295; a negative 32-bit integer is taken as its low bits.
uint32_t textToCardinal(std::string_view text);
// A float written with "." as the decimal separator, with an optional exponent.
long double textToFloat(std::string_view text);
// A currency amount written with the settings' decimal separator, rounded to four decimals.
double textToCurrency(std::string_view text);
// General format with 15 significant digits and the settings' decimal separator.
std::string floatToText(long double value);
// The amount rounded to four decimals, without trailing zeros.
std::string currencyToText(double value);

std::string dateToText(DateTime value);
std::string timeToText(DateTime value);
// Date and time; the time is left out at midnight.
std::string dateTimeToText(DateTime value);
DateTime textToDate(std::string_view text);
DateTime textToTime(std::string_view text);
DateTime textToDateTime(std::string_view text);

}  // namespace rk
