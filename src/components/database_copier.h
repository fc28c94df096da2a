// DatabaseCopier: copies every table of a database file, with its records and indexes, into a
// new file; the repair of a damaged file (copying_repairer.h) is such a copy.
//
// Protocol. Make a copier over a closed database component and the settings of the copy, then
// run() it once. The source is opened exclusively and silently in the engine's repair mode (every
// page counts as its table's), inside a transaction that is rolled back at the end: tables whose
// counters or page index do not agree with their pages are rebuilt in memory only, so the source
// file is never written. The new file is made with the settings given (the source file's own
// where none is given), each table is copied in turn (table.h's copyTable) with the progress
// running from i x 100 / n to (i + 1) x 100 / n for table i of n, then 100, and the free pages at
// the end of the new file are given back.
//
// With errors ignored every problem becomes a line of the messages and the copy goes on: fields
// and records that could not be copied (record_copier.h), records on pages that could not be read
// ("Error copying table "T". N records the table counted were not found on its pages": those of
// damaged pages, or of a commit that was cut off), and tables that
// could not be read at all. Otherwise the first error is raised, after which the new file holds
// whatever was copied so far. Whatever the errors setting, a new file the file system refused a
// call for ends the copy with 30565 (its path and the system's reason): a lost write is never
// taken for a lost record. The progress callback stops the copy by answering false.
//
// Failures: DatabaseError without a database name or on a connected database; the engine's
// errors as rk::Exception. The source component is closed afterwards and has its Exclusive and
// SilentMode settings back. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace rk {

class Database;

struct DatabaseCopySettings {
    std::string targetFileName;
    // The new file's settings; none: the source file's.
    std::optional<std::int32_t> maxConnections;
    std::optional<std::int32_t> extentPageCount;
    std::optional<std::int32_t> pageSize;
    std::optional<std::uint8_t> cryptoAlgorithm;
    std::optional<std::string> password;
    bool ignoreErrors = false;
    // Before the copy, its progress (percent done; false stops it) and after it, stopped or not.
    std::function<void()> before;
    std::function<bool(int percentDone)> progress;
    std::function<void()> after;
};

class DatabaseCopier {
public:
    DatabaseCopier(Database& source, DatabaseCopySettings settings);

    // Copies the database; `messages` receives what could not be copied, one line each. True
    // when the copy ran to its end and, unless errors were ignored, logged nothing; false when
    // the progress callback stopped it.
    bool run(std::string& messages);
    bool stopped() const { return m_stopped; }
    // Tables the new file received.
    int tablesCopied() const { return m_tablesCopied; }

private:
    // Copies one table; false when the user stopped the copy.
    bool copyTable(const std::string& name, int index, int count, std::string& messages);

    Database& m_source;
    DatabaseCopySettings m_settings;
    bool m_stopped = false;
    int m_tablesCopied = 0;
};

}  // namespace rk
