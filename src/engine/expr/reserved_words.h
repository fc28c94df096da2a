// The SQL dialect's reserved words.
//
// A bare word whose upper-cased text is in this table lexes as a reserved word and cannot serve
// as a name (it can in brackets or quotes). Each word has a fixed number, its position in the
// table; parsers compare tokens against the enumeration below. Many words are reserved without
// any statement using them. END-EXEC can never match: the lexer splits words at a hyphen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rk {

// Reserved-word numbers, in table order. `None` (292) marks a token that is no reserved word.
// clang-format off
enum class ReservedWord : uint16_t {
    Absolute, Action, Add, All, Allocate, Alter, And, Any, Are, As, Asc, Assertion, At, Authorization, Avg, Begin,
    Between, Bit, BitLength, Both, By, Cascade, Cascaded, Case, Cast, Catalog, Char, Character, CharLength,
    CharacterLength, Check, Close, Coalesce, Collate, Collation, Column, Commit, Connect, Connection, Constraint,
    Constraints, Continue, Convert, Corresponding, Count, Create, Cross, Current, CurrentDate, CurrentTime,
    CurrentTimestamp, CurrentUser, Cursor, Date, Day, Deallocate, Dec, Decimal, Declare, Default, Deferrable,
    Deferred, Delete, Desc, Describe, Descriptor, Diagnostics, Disconnect, Distinct, Domain, Double, Drop, Else, End,
    EndExec, Escape, Except, Exception, Exec, Execute, Exists, External, Extract, False, Fetch, First, Float, For,
    Foreign, Found, From, Full, Get, Global, Go, Goto, Grant, Group, Having, Hour, Identity, Immediate, In, Indicator,
    Initially, Inner, Input, Insensitive, Insert, Int, Integer, Intersect, Interval, Into, Is, Isolation, Join, Key,
    Language, Last, Leading, Left, Level, Like, Local, Lower, Match, Max, Memory, Min, Minus, Minute, Module, Month,
    Names, National, Natural, Nchar, Next, No, Not, Null, Nullif, Numeric, OctetLength, Of, On, Only, Open, Option,
    Or, Order, Outer, Output, Overlaps, Pad, Partial, Position, Precision, Prepare, Preserve, Primary, Prior,
    Privileges, Procedure, Public, Read, Real, References, Relative, Restrict, Revoke, Right, Rollback, Rows, Schema,
    Scroll, Second, Section, Select, Session, SessionUser, Set, Size, Smallint, Some, Space, Sql, SqlCode, SqlError,
    SqlState, Substring, Sum, SystemUser, Table, Temporary, Then, Time, Timestamp, TimezoneHour, TimezoneMinute, To,
    Top, Trailing, Transaction, Translate, Translation, Trim, True, Union, Unique, Unknown, Update, Upper, Usage,
    User, Using, Value, Values, Varchar, Varying, View, When, Whenever, Where, With, Work, Write, Year, Zone,
    Password, BlobBlockSize, BlobCompressionMode, BlobCompressionAlgorithm, LastAutoInc, Modify, New, Index, NoCase,
    LTrim, RTrim, Pos, Length, SysDate, Now, ToDate, ToString, AutoIndexes, NoAutoIndexes, Increment, LastValue,
    MaxValue, MinValue, Cycled, NoMaxValue, NoMinValue, NoCycled, InitialValue, StartValue, Rename, Start, Flush,
    AutoInc, MimeToBin, RowNum, If, Truncate, Abs, Acos, Asin, Atan, Ceil, Cos, Exp, Floor, Log, Power, Rand, Round,
    Sign, Sin, Sqr, Sqrt, HalfEven, HalfPos, HalfNeg, HalfDown, HalfUp, RndNeg, RndPos, RndDown, RndUp,
    None
};
// clang-format on

inline constexpr int kReservedWordCount = static_cast<int>(ReservedWord::None);

// The text of a reserved word as the table holds it (upper case); empty for `None`.
std::string_view reservedWordText(ReservedWord word);

// Looks `text` up ignoring ASCII case. The table holds ASCII words only, so text with any other
// character is never a reserved word. A binary search over a sorted copy of the table.
std::optional<ReservedWord> findReservedWord(std::string_view text);

}  // namespace rk
