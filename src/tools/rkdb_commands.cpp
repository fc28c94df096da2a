/*
 * Implements the rkdb subcommands and the command table that main dispatches on. Each runner
 * checks its arguments with parseArguments against its own list of known options. It then creates
 * the file, opens it read-only through a DiskPageManager (info, check) or opens it through a
 * Database component (tables, schema). The report is built in a string stream and printed only
 * once complete, so a thrown error leaves standard output empty. info and check share the
 * page-level result of checkDatabaseFile, and check adds tree and table checks. Lock waits are
 * bounded by a RetryBudget built from --wait.
 */
#include "tools/rkdb_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "components/database.h"
#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/disk/disk_database_data.h"
#include "engine/disk/table_check.h"
#include "engine/storage/active_sessions_file.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "engine/storage/system_files.h"
#include "engine/table/key_ref.h"
#include "engine/table/tree_check.h"
#include "engine/types/collation.h"
#include "tools/password_input.h"
#include "tools/rkdb_repair.h"
#include "tools/rkdb_sql.h"

namespace rk::tools {
namespace {

// Reads a whole decimal number within low..high inclusive, or throws a UsageError naming the
// option and its range. from_chars must consume every character, so "12x" fails because the parse
// stops at 'x'. A leading '+', surrounding spaces, an empty text or a value overflowing long also
// fail. Example: parseNumber("70000", "--page-size", 512, 65535) throws "--page-size takes a
// number from 512 to 65535".
long parseNumber(const std::string& text, const std::string& option, long low, long high) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// An option a subcommand knows: "--name value", or a flag "--name" without a value.
struct KnownOption {
    // Compared with the whole argument, so the name includes its leading "--".
    const char* name;
    // Defaults to true, so {"--wait"} expects a value and {"--force", false} is a flag.
    bool takesValue = true;
};

// Splits `args` into one file name (and as many further names as the caller takes) and the
// options known to the caller; each option may be given once.
struct Arguments {
    std::string file;
    std::vector<std::string> names;
    // Kept in the order given; a flag is stored with an empty value.
    std::vector<std::pair<std::string, std::string>> options;

    // Returns the value of the first entry with this key; parseArguments refuses a repeated
    // option, so there is at most one.
    std::optional<std::string> option(const std::string& name) const {
        for (const auto& [key, value] : options) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    }
    // Tests presence only, since a flag's stored value is empty.
    bool flag(const std::string& name) const { return option(name).has_value(); }
};

// Walks `args` once. Any argument starting with "--" must be a known option; any other is
// positional: the first is the file, up to `moreNames` more go to `names`, and a further one is a
// usage error. An option that takes a value consumes the next argument whatever it looks like.
// Example with moreNames 1: {"db.rk", "T1", "--wait", "3"} gives file "db.rk", names {"T1"} and
// options {("--wait", "3")}.
Arguments parseArguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                         size_t moreNames = 0) {
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) == 0) {
            const KnownOption* found = nullptr;
            for (const auto& k : known) {
                if (arg == k.name)
                    found = &k;
            }
            if (!found)
                throw UsageError("unknown option " + arg);
            // Checked before storing, so a repeated option is refused even when both copies carry
            // the same value.
            if (parsed.option(arg))
                throw UsageError(arg + " is given twice");
            if (!found->takesValue) {
                parsed.options.emplace_back(arg, "");
                continue;
            }
            // An option that takes a value must not be the last argument.
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            parsed.options.emplace_back(arg, args[++i]);
        } else if (parsed.file.empty()) {
            parsed.file = arg;
        } else if (parsed.names.size() < moreNames) {
            parsed.names.push_back(arg);
        } else {
            throw UsageError("unexpected argument " + arg);
        }
    }
    // Every command needs a file, so an argument list of options alone is refused here.
    if (parsed.file.empty())
        throw UsageError("a database file name is needed");
    return parsed;
}

// The name an internal file has in the report of `rkdb info`.
std::string_view internalFileName(PageType type) {
    switch (type) {
        case PageType::FileSystemDirectory:
            return "SystemDirectory";
        case PageType::ActiveSessionList:
            return "ActiveSessions";
        case PageType::TableList:
            return "TableList";
        case PageType::TableMetaData:
            return "TableMetaData";
        case PageType::TableMostUpdated:
            return "TableMostUpdated";
        case PageType::TableLocks:
            return "TableLocks";
        default:
            return "Unknown";
    }
}

// The lines of `rkdb info` on the system files (see the command's help).
void printSystemFiles(std::ostringstream& out, DiskPageManager& manager, const FileCheckResult& check) {
    // A file without a system directory gets fixed "none" lines and no InternalFile lines.
    if (check.systemFiles == SystemFilesState::Absent) {
        out << "ActiveSessions: none\nMaxConnections: none\n"
            << "SystemFiles: none (no system directory at page 2: the file was made by an older rkdb)\n";
        return;
    }
    const InternalFileReport* sessions = nullptr;
    for (const InternalFileReport& file : check.internalFiles) {
        // The first sound sessions file is used, and a later one is ignored; with none sound, both
        // counts print "unknown".
        if (file.type == PageType::ActiveSessionList && file.sound && !sessions)
            sessions = &file;
    }
    if (sessions) {
        // Slots other openers hold locked (rkdb holds none).
        ActiveSessionsFile file(manager);
        // The manager must still be open here, which is why runInfo closes it only after this
        // function returns.
        file.open(sessions->startPageNo);
        out << "ActiveSessions: " << file.countActiveSlots() << '\n' << "MaxConnections: " << file.slotCount() << '\n';
    } else {
        out << "ActiveSessions: unknown\nMaxConnections: unknown\n";
    }
    out << "SystemFiles: "
        << (check.systemFiles == SystemFilesState::Readable ? "ok" : "damaged (rkdb check lists the problems)") << '\n';
    for (const InternalFileReport& file : check.internalFiles) {
        out << "InternalFile: " << internalFileName(file.type) << " start " << file.startPageNo << " pages "
            << file.pages << " size ";
        // A negative stored size is how the check result marks a size header that could not be
        // read.
        if (file.storedSize >= 0)
            out << file.storedSize;
        else
            out << "unknown";
        if (!file.sound)
            out << " damaged";
        // Only the per-table internal files carry a table name; the name comes last so it may hold
        // spaces.
        if (file.type == PageType::TableMetaData || file.type == PageType::TableMostUpdated ||
            file.type == PageType::TableLocks) {
            // One line each, whatever a damaged name holds.
            std::string name = file.table;
            // Replaces line breaks with '?', so a damaged name cannot split the report into extra
            // lines.
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
            out << " table " << name;
        }
        out << '\n';
    }
}

// "PFS Page 1, EAM Page 1, TableRecord Page 5": the pages in use by type; "none" for none.
std::string pagesByTypeText(const FileCheckResult& check) {
    std::string text;
    for (int type = 0; type < kPageTypeCount; ++type) {
        if (check.pagesByType[type] == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::string(pageTypeName(static_cast<uint16_t>(type))) + " " + std::to_string(check.pagesByType[type]);
    }
    if (check.pagesOfUnknownType > 0) {
        if (!text.empty())
            text += ", ";
        text += "unknown " + std::to_string(check.pagesOfUnknownType);
    }
    return text.empty() ? "none" : text;
}

// Session slots of a new database. Every table keeps 12 lock bytes per slot in its locks file and
// every cached page one version stamp per slot, and a session looks for a free slot one byte at a
// time: 4096 slots cost a table 48 KiB of locks and keep those costs small, while leaving room for
// far more programs than ever share a catalogue.
constexpr long kDefaultMaxConnections = 500;
// Upper bound accepted by --max-connections in runCreate.
constexpr long kMostConnections = 4096;

constexpr long kDefaultWaitSeconds = 5;
// Pause between two lock attempts; with it the attempt count in waitBudget turns seconds into
// tries.
constexpr uint32_t kLockRetryPauseMs = 20;
// At most this many problems are listed one by one; the rest are counted.
constexpr size_t kListedProblems = 100;

// How long to wait for a lock another process holds: --wait SECONDS, by default a few seconds
// (the engine's own budget is far longer, meant for a program that must not give up). Every wait,
// while opening or while checking, is announced on standard error as it begins.
RetryBudget waitBudget(const Arguments& parsed) {
    const long seconds =
        parsed.option("--wait") ? parseNumber(*parsed.option("--wait"), "--wait", 0, 3600) : kDefaultWaitSeconds;
    return RetryBudget{static_cast<int>(seconds * 1000 / kLockRetryPauseMs) + 1, kLockRetryPauseMs,
                       [] { std::cerr << "waiting for the database lock..." << std::endl; }};
}

// Opens `file` read-only; a lock another process holds is waited for within `budget`, and then
// fails with "Database is locked".
void openWaiting(DiskPageManager& manager, const std::string& file, Password& password, bool& needsRepair,
                 const RetryBudget& budget) {
    OpenOptions options{.multiUser = true, .exclusive = false, .readOnly = true};
    manager.setRetryBudget(budget);
    manager.openDatabaseFile(file, password, options, needsRepair);
}

// Opens `file` read-only for inspection, asking for the password on a terminal when the file
// is encrypted and RKDB_PASSWORD does not give it.
bool openForInspection(DiskPageManager& manager, const std::string& file, const RetryBudget& budget) {
    Password password{environmentPassword(), 0};
    bool needsRepair = false;
    try {
        openWaiting(manager, file, password, needsRepair, budget);
    } catch (const Exception& e) {
        if (e.code() != error::kIncorrectPassword.code || passwordInEnvironment())
            throw;
        auto typed = readPassword("Password: ");
        if (!typed)
            throw Failure("a password is needed: set RKDB_PASSWORD or run from a terminal");
        password = Password{*typed, 0};
        openWaiting(manager, file, password, needsRepair, budget);
    }
    return needsRepair;
}

// Refuses to create a database where something already is, unless `force` is given; then only a
// regular file this user may write is replaced. The file's permissions are never changed.
void checkCreatePath(const std::string& file, bool force) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        throw Failure("cannot look at '" + file + "': " + std::strerror(errno));
    }
    if (!force)
        throw Failure("'" + file + "' already exists; give --force to replace it");
    if (!S_ISREG(st.st_mode))
        throw Failure("'" + file + "' is not a regular file; only a regular file is replaced");
    // Both the owner write bit and access(W_OK) must allow writing, so a file this user cannot
    // write is never replaced.
    if ((st.st_mode & S_IWUSR) == 0 || ::access(file.c_str(), W_OK) != 0)
        throw Failure("'" + file + "' is read-only; it is not replaced");
}

// Checks the path before anything else, so a refused name never prompts for a password. Numeric
// options are parsed before the file is touched, so a bad number leaves the disk unchanged.
int runCreate(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(
        args, {{"--cipher"}, {"--page-size"}, {"--extent-pages"}, {"--max-connections"}, {"--force", false}});
    checkCreatePath(parsed.file, parsed.flag("--force"));
    Password password;
    if (auto cipher = parsed.option("--cipher")) {
        // The cipher ID must lie within 0..kCryptoAlgorithmCount - 1; the help lists 0 to 7.
        password.cryptoAlgorithm = static_cast<uint8_t>(parseNumber(*cipher, "--cipher", 0, kCryptoAlgorithmCount - 1));
        auto typed = readPassword("New password: ");
        // A second prompt confirms the password only when it was not taken from RKDB_PASSWORD.
        if (typed && !passwordInEnvironment()) {
            auto again = readPassword("Repeat the password: ");
            if (!again || *again != *typed)
                throw UsageError("the passwords do not match");
        }
        // Encryption is refused without a non-empty password.
        if (!typed || typed->empty()) {
            throw UsageError("--cipher needs a password: set RKDB_PASSWORD or run on a terminal");
        }
        password.password = *typed;
    }
    // Both ranges end at 65535, so the later casts to uint16_t cannot wrap; the defaults are 4096
    // bytes per page and 8 pages per extent.
    const auto pageSize =
        parsed.option("--page-size") ? parseNumber(*parsed.option("--page-size"), "--page-size", 512, 65535) : 4096;
    const auto extentPages =
        parsed.option("--extent-pages") ? parseNumber(*parsed.option("--extent-pages"), "--extent-pages", 1, 65535) : 8;
    const auto maxConnections =
        parsed.option("--max-connections")
            ? parseNumber(*parsed.option("--max-connections"), "--max-connections", 1, kMostConnections)
            : kDefaultMaxConnections;

    // Set only after createDatabaseFile returns. If creation itself throws, nothing is unlinked; a
    // later failure in SystemFiles::create or the close deletes the new file.
    bool created = false;
    try {
        DiskPageManager manager;
        manager.createDatabaseFile(parsed.file, password, static_cast<uint16_t>(extentPages),
                                   static_cast<uint16_t>(pageSize));
        created = true;
        // Lays out the system files with one session slot per allowed connection.
        SystemFiles(manager).create(static_cast<int32_t>(maxConnections));
        manager.closeDatabaseFile();
    } catch (...) {
        // The manager has closed the file, ignoring errors: no half-made database is left behind.
        if (created)
            ::unlink(parsed.file.c_str());
        throw;
    }
    return 0;
}

// Reads the header and runs the full page check on the open file, then closes it before printing.
// The NeedsRepair line repeats what the open reported.
int runInfo(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {{"--wait"}});
    DiskPageManager manager;
    const bool needsRepair = openForInspection(manager, parsed.file, waitBudget(parsed));
    const MainHeader& h = manager.header();

    // The report is printed only once it is complete: a failure prints nothing of it.
    std::ostringstream out;
    char version[32];
    // The version is a floating-point value printed with two decimals.
    std::snprintf(version, sizeof version, "%.2f", h.version);
    out << "Signature: " << h.signatureText() << '\n'
        << "Version: " << version << '\n'
        << "PageSize: " << h.pageSize << '\n'
        << "ExtentPageCount: " << h.extentPageCount << '\n'
        << "TotalPageCount: " << h.totalPageCount << '\n'
        << "LastUsedPageNo: " << h.lastUsedPageNo << '\n'
        << "CommitCounter: " << h.commitCounter << '\n'
        << "State: " << static_cast<int>(h.state)
        << (h.state == kStateConsistent ? " (consistent)" : " (commit interrupted)") << '\n'
        << "Encrypted: " << (manager.isEncrypted() ? "yes" : "no") << '\n'
        << "CipherAlgorithm: ";
    if (manager.isEncrypted()) {
        const uint8_t id = manager.fileStore().cryptHeader().cipherAlgorithm;
        out << static_cast<int>(id) << " (" << cryptoAlgorithmName(id) << ")\n";
    } else {
        out << "none\n";
    }
    out << "NextObjectID: " << manager.fileStore().storedNextObjectId() << '\n'
        << "DatabaseStart: " << manager.fileStore().databaseStart() << '\n'
        << "NeedsRepair: " << (needsRepair ? "yes" : "no") << '\n';
    // The same check result feeds the page counts and the system file lines, so info reports
    // damage without listing it.
    const FileCheckResult check = checkDatabaseFile(manager);
    out << "PagesByType: " << pagesByTypeText(check) << '\n' << "FreePages: " << check.freePages << '\n';
    printSystemFiles(out, manager, check);
    manager.closeDatabaseFile();
    std::cout << out.str();
    return 0;
}

// The B-trees of the file, found by their root pages (index pages marking themselves the root),
// checked for structure: which index a tree serves is the table's to say, so a leaf's reference
// size is not known here. A tree whose keys are 4 bytes is taken for a page index first (page
// number keys), any other for a record index first; a tree that checks clean either way is
// sound. The problems listed are those of the likelier reading.
struct TreeCheckSummary {
    int trees = 0;
    int64_t entries = 0;
    // Each text starts with "B-tree at page ROOT: ".
    std::vector<std::string> problems;
};

// Two passes. The first scans every page number for used index pages that mark themselves the
// root, recording each root's key size. The second checks each tree and records which root first
// reached each page. When the manager has no free-space map, every page is skipped and no root is
// found.
TreeCheckSummary checkTrees(DiskPageManager& manager) {
    TreeCheckSummary summary;
    const int32_t pageCount = manager.pageCount();
    // The roots: index pages in use that mark themselves the root.
    std::vector<PageNo> roots;
    std::vector<int> keySizes;
    for (PageNo pageNo = 0; pageNo < pageCount; ++pageNo) {
        try {
            if (!manager.freeSpace() || !manager.diskStore().isPageUsed(pageNo))
                continue;
            PageGuard page = manager.getPage(0, pageNo, false, kAnyPageType);
            if (page->pageType() != static_cast<uint16_t>(PageType::TableIndex))
                continue;
            // The first data byte set to 1 marks a root; the key size is read as a little-endian
            // 16-bit value at offset 12 of the page data.
            if (page->data()[0] == 1) {
                roots.push_back(pageNo);
                keySizes.push_back(loadLE<uint16_t>(page->data() + 12));
            }
        } catch (const Exception&) {
            continue;  // the file check reports pages that cannot be read
        }
    }
    // For each page, the root of the first tree that reached it, or kNoPage. Example: if root 5
    // reaches page 9 and root 7 later reaches it too, the problem is "B-tree at page 7: page 9 is
    // also in the B-tree at page 5".
    std::vector<PageNo> reachedBy(static_cast<size_t>(pageCount), kNoPage);
    for (size_t i = 0; i < roots.size(); ++i) {
        const PageNo pageNo = roots[i];
        const int keySize = keySizes[i];
        ++summary.trees;
        // A 4-byte key tries the page reference size first; any other key size tries the record
        // reference size first.
        const int first = keySize == 4 ? PageKeyRef::kRefSize : RecordKeyRef::kRefSize;
        const int second = keySize == 4 ? RecordKeyRef::kRefSize : PageKeyRef::kRefSize;
        TreeCheckReport report = TreeCheck(manager, 0, -1, first).run(pageNo);
        if (!report.problems.empty()) {
            // The second reading replaces the first only when it finds no problem; otherwise the
            // first reading's problems are kept.
            TreeCheckReport other = TreeCheck(manager, 0, -1, second).run(pageNo);
            if (other.problems.empty())
                report = std::move(other);
        }
        summary.entries += report.entryCount;
        for (const TreeProblem& problem : report.problems)
            summary.problems.push_back("B-tree at page " + std::to_string(pageNo) + ": " + problem.text);
        for (PageNo reached : report.pages) {
            // Pages outside the file are skipped here, so the index into reachedBy stays within
            // its size.
            if (reached < 0 || reached >= pageCount)
                continue;
            PageNo& owner = reachedBy[static_cast<size_t>(reached)];
            if (owner != kNoPage) {
                summary.problems.push_back("B-tree at page " + std::to_string(pageNo) + ": page " +
                                           std::to_string(reached) + " is also in the B-tree at page " +
                                           std::to_string(owner));
            } else {
                owner = pageNo;
            }
        }
    }
    return summary;
}

// Exit 0 with a summary when no problem is found, 1 with the problem list otherwise; both go to
// standard output, and the needsRepair flag of the open is not used. A readable system files state
// selects the table list path, whose tree and entry counts and problems are copied into `trees`.
// Otherwise the B-trees are found by their roots. Example: 130 problems print 100 lines, then "...
// and 30 more problems", then "130 problems found".
int runCheck(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {{"--wait"}});
    DiskPageManager manager;
    openForInspection(manager, parsed.file, waitBudget(parsed));
    FileCheckResult check = checkDatabaseFile(manager);
    // With a readable table list the trees are checked as the tables' indexes (key order
    // included) and every table's records against them; otherwise by their roots alone.
    TreeCheckSummary trees;
    std::optional<TablesCheckResult> tables;
    if (check.systemFiles == SystemFilesState::Readable) {
        SystemFiles system(manager);
        system.open();
        tables = checkTables(manager, system.tableList(), 0);
        trees.trees = tables->trees;
        trees.entries = tables->treeEntries;
        trees.problems = tables->problems;
    } else {
        trees = checkTrees(manager);
    }
    // Tree and table problems follow the page-level ones, so the first 100 listed favour file
    // structure problems.
    check.problems.insert(check.problems.end(), trees.problems.begin(), trees.problems.end());
    // Closed before any output, so nothing is printed while the file is still open.
    manager.closeDatabaseFile();
    std::ostringstream out;
    if (!check.ok()) {
        const size_t count = check.problems.size();
        for (size_t i = 0; i < count && i < kListedProblems; ++i)
            out << check.problems[i] << '\n';
        if (count > kListedProblems) {
            const size_t rest = count - kListedProblems;
            out << "... and " << rest << (rest == 1 ? " more problem" : " more problems") << '\n';
        }
        out << count << (count == 1 ? " problem" : " problems") << " found\n";
        std::cout << out.str();
        return 1;
    }
    out << "Pages: " << check.totalPages << " (used " << check.usedPages << ", free " << check.freePages << ")\n";
    for (int type = 0; type < kPageTypeCount; ++type) {
        if (check.pagesByType[type] > 0)
            out << "  " << pageTypeName(static_cast<uint16_t>(type)) << ": " << check.pagesByType[type] << '\n';
    }
    // Counted apart from the other types and only mentioned when there are any.
    if (check.unwrittenPages > 0) {
        out << "  not written yet: " << check.unwrittenPages
            << " (allocated for a transaction not committed yet, or lost when its program stopped)\n";
    }
    if (trees.trees > 0)
        out << "B-trees: " << trees.trees << " (" << trees.entries << " entries)\n";
    // Present only when the table list was read, so a file without system files gets no Tables
    // line.
    if (tables) {
        int64_t records = 0;
        for (const TableCheckReport& table : tables->tables)
            records += table.records;
        out << "Tables: " << tables->tables.size() << " (" << records << " records)\n";
    }
    out << "ok\n";
    std::cout << out.str();
    return 0;
}

// Opens `file` through a database component, read-only and without asking anything but the
// password: RKDB_PASSWORD, or else one asked on the terminal until the engine takes it. A lock
// another program holds is waited for within `budget`.
std::unique_ptr<Database> openDatabase(const std::string& file, const RetryBudget& budget) {
    auto database = std::make_unique<Database>();
    database->setDatabaseName(file);
    database->setDatabaseFileName(file);
    database->setReadOnly(true);
    database->setSilentMode(true);
    database->setLockRetryBudget(budget);
    usePasswordOfUser(*database);
    database->open();
    return database;
}

// The tables of the open database's table list, read as stored (no table is opened or locked).
std::vector<StoredTable> readTables(Database& database) {
    LocalSession& session = *database.engineSession();
    auto& data = dynamic_cast<DiskDatabaseData&>(*session.databaseData());
    std::vector<std::string> names = data.tableNames();
    std::vector<StoredTable> tables(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        tables[i].name = names[i];
        tables[i].files = data.tableList().getTableInfo(names[i]);
        readStoredTable(data.manager(), tables[i], session.sessionId());
    }
    return tables;
}

// The text is complete before the close, so a failure in either prints nothing.
int runTables(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {{"--wait"}});
    std::unique_ptr<Database> database = openDatabase(parsed.file, waitBudget(parsed));
    const std::string text = tablesText(*database);
    database->close();
    std::cout << text;
    return 0;
}

// Joins the index columns as "NAME ASC CASE, ID DESC NO_CASE": direction and case option for each
// column.
std::string indexColumnsText(const IndexDef& index) {
    std::string text;
    for (int c = 0; c < index.columnCount(); ++c) {
        const IndexColumn& column = index.column(c);
        text += (c > 0 ? ", " : "") + column.fieldName + (column.descending ? " DESC" : " ASC") +
                (column.caseInsensitive ? " NO_CASE" : " CASE");
    }
    return text;
}

// Primary and unique keys list their columns and the target name as the index; CHECK adds only the
// bounds that are not null. Example: a check on AGE with minimum 0 and no maximum gives "CHECK AGE
// >= 0". A type without a case gives "unknown".
std::string constraintText(const ConstraintDef& constraint) {
    switch (constraint.constraintType()) {
        case ConstraintType::Primary:
        case ConstraintType::Unique: {
            // The static_cast relies on the constraint type tag matching the object's real class.
            const auto& key = static_cast<const UniqueConstraintDef&>(constraint);
            std::string columns;
            for (const KeyColumn& column : key.columns())
                columns += (columns.empty() ? "" : ", ") + column.name;
            return std::string(constraint.constraintType() == ConstraintType::Primary ? "PRIMARY KEY" : "UNIQUE") +
                   " (" + columns + ") index " + constraint.targetName();
        }
        case ConstraintType::NotNull:
            return "NOT NULL " + constraint.targetName();
        case ConstraintType::Check: {
            const auto& check = static_cast<const CheckConstraintDef&>(constraint);
            std::string text = "CHECK " + constraint.targetName();
            if (!check.minValue().isNull())
                text += " >= " + check.minValue().asString();
            if (!check.maxValue().isNull())
                text += " <= " + check.maxValue().asString();
            return text;
        }
    }
    return "unknown";
}

// Takes one positional name after the file for the table; a missing name is a usage error. An
// unknown table is reported only after the database is closed.
int runSchema(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {{"--wait"}}, 1);
    if (parsed.names.empty())
        throw UsageError("a table name is needed");
    std::unique_ptr<Database> database = openDatabase(parsed.file, waitBudget(parsed));
    const std::optional<std::string> text = schemaText(*database, parsed.names[0]);
    database->close();
    if (!text)
        throw Failure("no table '" + parsed.names[0] + "' in " + parsed.file);
    std::cout << *text;
    return 0;
}

}  // namespace

// One line per table in table list order; a count of exactly 1 uses the singular "record".
std::string tablesText(Database& database) {
    std::ostringstream out;
    for (const StoredTable& table : readTables(database)) {
        const int64_t count = table.counters.recordCount;
        out << table.name << ": " << count << (count == 1 ? " record" : " records") << '\n';
    }
    return out.str();
}

// Matches the table name by comparing upper-cased forms, so "orders" finds "ORDERS"; the first
// match in table list order wins, and no match gives nullopt. Offsets are computed on the header
// just read before its fields are listed.
std::optional<std::string> schemaText(Database& database, const std::string& tableName) {
    std::vector<StoredTable> tables = readTables(database);
    const std::string wanted = upperCase(tableName);
    auto found = std::find_if(tables.begin(), tables.end(),
                              [&](const StoredTable& table) { return upperCase(table.name) == wanted; });
    if (found == tables.end())
        return std::nullopt;
    StoredTable& table = *found;
    table.header.fields.calculateOffsets();
    std::ostringstream out;
    out << "Table: " << table.name << '\n' << "Records: " << table.counters.recordCount << '\n';
    out << "Fields: " << table.header.fields.count() << '\n';
    for (int i = 0; i < table.header.fields.count(); ++i) {
        const FieldDef& field = table.header.fields[i];
        out << "  " << field.name() << ' ' << columnTypeName(field.columnType());
        // A size is shown only when positive, so types without one print no parentheses.
        if (field.size() > 0)
            out << '(' << field.size() << ')';
        // For BLOB storage types the compression algorithm and mode are printed as numbers joined
        // by ':', followed by the block size.
        if (isBlobStorageType(field.dataType())) {
            out << " compression " << static_cast<int>(field.blobCompressionAlgorithm()) << ':'
                << static_cast<int>(field.blobCompressionMode()) << " block " << field.blobBlockSize();
        }
        if (!field.defaultValue().isNull())
            out << " default " << field.defaultValue().asString();
        out << '\n';
    }
    out << "Indexes: " << table.header.indexes.count() << '\n';
    for (int i = 0; i < table.header.indexes.count(); ++i) {
        const IndexDef& index = table.header.indexes[i];
        out << "  " << index.name() << " (" << indexColumnsText(index) << ')' << (index.primary() ? " primary" : "")
            << (index.unique() ? " unique" : "") << '\n';
    }
    out << "Constraints: " << table.header.constraints.count() << '\n';
    for (int i = 0; i < table.header.constraints.count(); ++i) {
        const ConstraintDef& constraint = table.header.constraints[i];
        out << "  " << constraint.name() << ' ' << constraintText(constraint) << '\n';
    }
    return out.str();
}

// The table is a function-local static, built once on the first call and shared by help and
// dispatch. Its order is the order of the help text and of matching in main. Each entry holds the
// name, the usage line reused in usage errors, the help text and the runner.
const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"create", "create FILE [--cipher 0-7] [--page-size N] [--extent-pages N] [--max-connections N] [--force]",
         "Creates an empty database file with its system files (the system directory at page 2, the active\n"
         "    sessions file and the table list). Refuses a name that is already taken unless --force is given.\n"
         "  --cipher ID        encrypt the file with cipher ID: 0 Rijndael_128, 1 Rijndael_256, 2 DES_Single,\n"
         "                     3 DES_Triple, 4 Blowfish, 5 Twofish_128, 6 Twofish_256, 7 Square\n"
         "  --page-size N      bytes per page, 512 to 65535 (default 4096)\n"
         "  --extent-pages N   pages per extent of free-space management (default 8)\n"
         "  --max-connections N  session slots: most sessions that may use the file at once, 1 to 4096\n"
         "                     (default 500)\n"
         "  --force            replace an existing regular file that is writable and that nobody has open;\n"
         "                     anything else (a folder, a device, a read-only file) is never replaced",
         runCreate},
        {"info", "info FILE [--wait SECONDS]",
         "Prints the file header of a database, one 'Name: value' line each, and the pages in use by type.\n"
         "    Then: 'ActiveSessions: N', the session slots another program holds; 'MaxConnections: N', the slots\n"
         "    of the file ('none' for both in a file made without system files, 'unknown' when the sessions file\n"
         "    is damaged); 'SystemFiles: ok', 'damaged (...)' or 'none (...)'; and one line per internal file\n"
         "    found, 'InternalFile: KIND start PAGE pages COUNT size BYTES[ damaged][ table NAME]', KIND being\n"
         "    SystemDirectory, ActiveSessions, TableList, or TableMetaData, TableMostUpdated and TableLocks\n"
         "    followed by the table's name (the rest of the line). BYTES is the stored size, 'unknown' when\n"
         "    its header cannot be read.\n"
         "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)",
         runInfo},
        {"check", "check FILE [--wait SECONDS]",
         "Reads every page and checks the page signatures and types, the free-space bitmaps, the data of\n"
         "    enciphered pages and the header's page counts. Follows the internal files from the system\n"
         "    directory and the table list: their chains, sizes and entries, pages claimed twice, and pages of\n"
         "    internal files that no file reaches. Then checks every table of the table list: its record page\n"
         "    index against its record count, each index's tree (page types, levels, links both ways, entry\n"
         "    counts, key order) with one entry per record holding the record's key, each BLOB value a record\n"
         "    names, and that every record, BLOB and index page belongs to a table. (In a file without system\n"
         "    files every B-tree is walked from its root page instead.) Prints a summary ending in 'ok' and\n"
         "    exits with 0,\n"
         "    or lists the problems found (the first 100 one by one) and exits with 1.\n"
         "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)",
         runCheck},
        {"tables", "tables FILE [--wait SECONDS]",
         "Lists the tables of the file in the order of its table list, one 'NAME: N records' line each, N\n"
         "    being the record count the table keeps.\n"
         "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)",
         runTables},
        {"schema", "schema FILE TABLE [--wait SECONDS]",
         "Prints a table's definition: 'Table: NAME', 'Records: N', then its fields (name, column type,\n"
         "    size, BLOB compression and block size, default), its indexes (columns with direction and\n"
         "    case option, primary, unique) and its constraints, each list after a 'Fields: N', 'Indexes: N'\n"
         "    or 'Constraints: N' line. TABLE is matched ignoring case.\n"
         "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)",
         runSchema},
        {"sql", kSqlUsage, kSqlHelp, runSql},
        {"repair", "repair FILE [--wait SECONDS]", kRepairHelp, runRepair},
        {"compact", "compact FILE [--wait SECONDS]", kCompactHelp, runCompact},
    };
    return list;
}

}  // namespace rk::tools
