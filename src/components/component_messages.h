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

// The lines the long operations of the table component write into their logs (each followed by a
// line break there). Copying records: the table, the record number (from 1), the field and the
// error's message; the record number and the message.
inline constexpr std::string_view kCopyFieldFailed =
    "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to error: %s";
inline constexpr std::string_view kCopyRecordFailed =
    "Error copying table \"%s\". Record #%d was not imported due to error: %s";
inline constexpr std::string_view kTerminatedByUser = "Terminated by User.";
// Restructuring: the error's message.
inline constexpr std::string_view kRestructureCreateFailed =
    "Error restructuring table. Cannot create table due to error: %s";
// A failure while the records were copied that the copy itself did not log (opening a table).
inline constexpr std::string_view kRestructureCopyFailed =
    "Error restructuring table. Cannot copy data due to error: %s";
inline constexpr std::string_view kRestructureDeleteFailed =
    "Error restructuring table. Cannot delete table due to error: %s";
// Importing: the index's name; the error's message.
inline constexpr std::string_view kImportIndexSkipped =
    "Cannot import index '%s'. Index type is not supported, index skipped";
inline constexpr std::string_view kImportCreateFailed = "Error importing table. Cannot create table due to error: %s";
inline constexpr std::string_view kImportCopyFailed = "Error importing table. Cannot copy data due to error: %s";
// The name an imported index without one is given.
inline constexpr std::string_view kPrimaryKeyIndexName = "idxPrimaryKey";
// Copying a table into another file: the table, the file and the error's message.
inline constexpr std::string_view kCopyTargetOpenFailed =
    "Error copying table \"%s\". Cannot open database file '%s' due to error: %s";
// Copying a database: the table and the records lost; the table and the error's message.
inline constexpr std::string_view kRepairRecordsLost =
    "Error copying table \"%s\". %d records the table counted were not found on its pages";
inline constexpr std::string_view kRepairTableLost =
    "Error copying table \"%s\". The table could not be read due to error: %s";
// The last line of a repair that lost anything: the second name of the original file.
inline constexpr std::string_view kRepairBackupKept = "The database file as it was before the repair is kept as '%s'.";
// A repair stopped without saying why.
inline constexpr std::string_view kUnknownError = "Unknown error";
// What the program's progress dialog shows while each long operation runs.
inline constexpr std::string_view kCopyTableProgress = "Copy Table...";
inline constexpr std::string_view kImportTableProgress = "Import Table...";
inline constexpr std::string_view kRestructureTableProgress = "Restructure Table...";
inline constexpr std::string_view kRepairDatabaseProgress = "Repairing Database...";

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
