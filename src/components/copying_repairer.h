// CopyingRepairer: the process's standard DatabaseRepairer (database.h). It repairs a database
// file by copying every table into a fresh file (database_copier.h, errors ignored) and putting
// the copy in the file's place.
//
// Protocol of the files, so that a crash at any moment leaves a whole database under the file's
// name: FILE is held open exclusively and read-only for the whole repair, so neither another
// program nor the repair writes it. Its bytes are copied to FILE.tmp-source, which the table
// copy reads (opening a damaged table rebuilds its page index and indexes there, and the free
// pages that costs are marked in that file only); the new file is written as FILE.tmp. Files of
// both names left by an earlier attempt are removed first, never opened. When the copy is
// complete it is synced, renamed over FILE in one step and the folder synced; FILE.tmp-source is
// removed in any case. When the copy lost anything (records, fields or tables, each a line of
// the returned messages), the original is first given a second name, FILE.damaged (or
// FILE.damaged2, ... when taken; a copy of its bytes where the file system has no second names),
// which the messages name in their last line.
//
// A copy stopped by the repair's progress callback removes FILE.tmp and answers its messages, or
// "Unknown error" when there are none, leaving FILE as it was. A failure removes FILE.tmp and
// throws: the copy's error, or 30560 to 30566 for a step of the files (the path and the system's
// reason in the text). Stateless apart from the settings; one instance serves the process.
#pragma once

#include <string>

#include "components/database.h"

namespace rk {

class CopyingRepairer final : public DatabaseRepairer {
public:
    // The one the process uses unless the program installs another.
    static CopyingRepairer& instance();

    std::string repairDatabase(Database& database) override;

    // The names the repair uses beside `fileName`.
    static std::string copyName(const std::string& fileName) { return fileName + ".tmp"; }
    static std::string snapshotName(const std::string& fileName) { return fileName + ".tmp-source"; }
    static std::string backupBaseName(const std::string& fileName) { return fileName + ".damaged"; }
};

}  // namespace rk
