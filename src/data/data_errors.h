// DataError and the messages of the dataset framework. Every message the framework raises is a
// constant here; throw sites name the constant and never spell the text. A message with "%s" or
// "%d" is filled by formatMessage().
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rk::data {

// A failed check of the dataset framework (a dataset in the wrong state, a field that does not
// exist, a value that does not convert). The message is the text, prefixed by "<name>: " when
// the raising dataset or component has a name (componentMessage()).
class DataError : public std::runtime_error {
public:
    explicit DataError(const std::string& message) : std::runtime_error(message) {}
};

// Thrown by abort(): a silent cancellation of the operation in progress (an event handler that
// answers "abort", a data link that refuses). Programs catch it and show nothing.
class AbortError : public std::exception {
public:
    const char* what() const noexcept override;
};

[[noreturn]] void abort();

// "<componentName>: <text>", or `text` alone when the name is empty.
std::string componentMessage(std::string_view componentName, std::string_view text);

// `format` with each "%s" and "%d" replaced by the next argument, in order ("%%" is a percent sign).
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> arguments);

namespace message {

// Dataset state.
inline constexpr std::string_view kNotEditing = "Dataset not in edit or insert mode";
inline constexpr std::string_view kDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr std::string_view kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr std::string_view kDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr std::string_view kNoKeyEditing = "Dataset cannot edit search keys";
inline constexpr std::string_view kBookmarkNotFound = "Record not found or bookmark invalid";
inline constexpr std::string_view kRecordNotFound = "Record not found";
inline constexpr std::string_view kKeyValueCount = "%s key fields need as many key values, not %s";

// Fields.
inline constexpr std::string_view kFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kFieldIndexOutOfRange = "Field index out of range";
inline constexpr std::string_view kFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view kDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view kFieldTypeUnsupported = "Field type %s is not supported";
inline constexpr std::string_view kLookupIncomplete = "Lookup information for field '%s' is incomplete";
inline constexpr std::string_view kFieldWithoutDataSet = "Field '%s' has no dataset";
inline constexpr std::string_view kFieldValueOutOfRange = "%s is not a valid value for field '%s'";

// Values.
inline constexpr std::string_view kNotAnInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view kNotAFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view kNotABoolean = "'%s' is not a valid boolean value";
inline constexpr std::string_view kNotADate = "'%s' is not a valid date";
inline constexpr std::string_view kNotATime = "'%s' is not a valid time";
inline constexpr std::string_view kNotADateTime = "'%s' is not a valid date and time";
inline constexpr std::string_view kCannotConvert = "Cannot convert a value of type %s to %s";
inline constexpr std::string_view kIntegerOutOfRange = "%s is out of range for %s";

// Definitions.
inline constexpr std::string_view kNoIndexForFields = "No index for fields '%s'";
inline constexpr std::string_view kDuplicateName = "Duplicate name '%s'";

// Data sources and links.
inline constexpr std::string_view kCircularDataLink = "Circular datalinks are not allowed";

// Parameters.
inline constexpr std::string_view kParameterNotFound = "Parameter '%s' not found";
inline constexpr std::string_view kParamIndexOutOfRange = "Parameter index out of range";

// Aborted operations; an exception of no known kind reported to the application.
inline constexpr std::string_view kAborted = "Operation aborted";
inline constexpr std::string_view kUnknownError = "Unknown error";

}  // namespace message

}  // namespace rk::data
