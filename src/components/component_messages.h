// The texts of the session and database components: the messages of their own checks (raised as
// DatabaseError) and the questions and notices the program answers through their callbacks.
// They are shown to the user as they stand; the formats take the arguments named beside them.
#pragma once

#include <string_view>

namespace rk::messages {

inline constexpr std::string_view kDatabaseNameMissing = "Database name missing";
// The file name.
inline constexpr std::string_view kDatabaseFileMissing = "Database file '%s' does not exist";
inline constexpr std::string_view kDatabaseOpenError = "Database open error";
inline constexpr std::string_view kDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr std::string_view kDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr std::string_view kAlreadyInTransaction = "Database already in transaction";
// The database name.
inline constexpr std::string_view kDuplicateDatabaseName = "Duplicate database name '%s'";
inline constexpr std::string_view kCannotCreateDatabase = "Cannot create database";

inline constexpr std::string_view kSessionNameMissing = "Session name missing";
inline constexpr std::string_view kSessionActive = "Cannot perform this operation on an active session";
// The session name.
inline constexpr std::string_view kDuplicateSessionName = "Duplicate session name '%s'";
inline constexpr std::string_view kAutoSessionNameSet = "Cannot modify SessionName while AutoSessionName is enabled";
inline constexpr std::string_view kAutoSessionNameShared =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
// The name of the session that has AutoSessionName.
inline constexpr std::string_view kSessionOnAutoNamedOwner =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled";
// The component name and the session's number.
inline constexpr std::string_view kAutoSessionNameFormat = "%s_%d";
inline constexpr std::string_view kDefaultSessionName = "Default";

// The table component's checks.
inline constexpr std::string_view kMissingTableName = "Missing TableName property";
// The index field's name.
inline constexpr std::string_view kCannotAccessIndexField = "Cannot access index field '%s'";

// The questions and notices of opening a database.
inline constexpr std::string_view kRepairQuestion =
    "Database file was not correctly closed last time. Do you want to repair it?";
inline constexpr std::string_view kOldFormatNotice =
    "Database file you are opening is of old format. It will be converted to the current Reelkeep database "
    "format now. It is recommended to make a backup of the database before continuing.";

// The password dialog the program shows from its password callback.
inline constexpr std::string_view kPasswordDialogCaption = "Database authentication";
inline constexpr std::string_view kPasswordDialogLabel = "Password:";

}  // namespace rk::messages
