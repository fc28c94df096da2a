#include "tools/rkdb_commands.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "engine/base/byte_order.h"
#include "engine/base/exception.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/file_checker.h"
#include "tools/password_input.h"

namespace rk::tools {
namespace {

long parseNumber(const std::string& text, const std::string& option, long low, long high) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

// Splits `args` into one file name and "--name value" options known to the caller.
struct Arguments {
    std::string file;
    std::vector<std::pair<std::string, std::string>> options;

    std::optional<std::string> option(const std::string& name) const {
        for (const auto& [key, value] : options) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    }
};

Arguments parseArguments(const std::vector<std::string>& args, const std::vector<std::string>& known) {
    Arguments parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) == 0) {
            bool isKnown = false;
            for (const auto& k : known)
                isKnown = isKnown || k == arg;
            if (!isKnown)
                throw UsageError("unknown option " + arg);
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            parsed.options.emplace_back(arg, args[++i]);
        } else if (parsed.file.empty()) {
            parsed.file = arg;
        } else {
            throw UsageError("unexpected argument " + arg);
        }
    }
    if (parsed.file.empty())
        throw UsageError("a database file name is needed");
    return parsed;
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

// Opens `file` read-only for inspection, asking for the password on a terminal when the file
// is encrypted and RKDB_PASSWORD does not give it.
bool openForInspection(DiskPageManager& manager, const std::string& file) {
    Password password{environmentPassword(), 0};
    OpenOptions options{.multiUser = true, .exclusive = false, .readOnly = true};
    bool needsRepair = false;
    try {
        manager.openDatabaseFile(file, password, options, needsRepair);
    } catch (const Exception& e) {
        if (e.code() != 30445 || passwordInEnvironment())
            throw;
        auto typed = readPassword("Password: ");
        if (!typed)
            throw;
        password = Password{*typed, 0};
        options = OpenOptions{.multiUser = true, .exclusive = false, .readOnly = true};
        manager.openDatabaseFile(file, password, options, needsRepair);
    }
    return needsRepair;
}

int runCreate(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {"--cipher", "--page-size", "--extent-pages"});
    Password password;
    if (auto cipher = parsed.option("--cipher")) {
        password.cryptoAlgorithm = static_cast<uint8_t>(parseNumber(*cipher, "--cipher", 0, kCryptoAlgorithmCount - 1));
        auto typed = readPassword("New password: ");
        if (typed && !passwordInEnvironment()) {
            auto again = readPassword("Repeat the password: ");
            if (!again || *again != *typed)
                throw UsageError("the passwords do not match");
        }
        if (!typed || typed->empty()) {
            throw UsageError("--cipher needs a password: set RKDB_PASSWORD or run on a terminal");
        }
        password.password = *typed;
    }
    const auto pageSize =
        parsed.option("--page-size") ? parseNumber(*parsed.option("--page-size"), "--page-size", 512, 65535) : 4096;
    const auto extentPages =
        parsed.option("--extent-pages") ? parseNumber(*parsed.option("--extent-pages"), "--extent-pages", 1, 65535) : 8;

    DiskPageManager manager;
    manager.createDatabaseFile(parsed.file, password, static_cast<uint16_t>(extentPages),
                               static_cast<uint16_t>(pageSize));
    manager.closeDatabaseFile();
    return 0;
}

int runInfo(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {});
    DiskPageManager manager;
    const bool needsRepair = openForInspection(manager, parsed.file);
    const MainHeader& h = manager.header();

    char version[32];
    std::snprintf(version, sizeof version, "%.2f", h.version);
    std::cout << "Signature: " << h.signatureText() << '\n'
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
        std::cout << static_cast<int>(id) << " (" << cryptoAlgorithmName(id) << ")\n";
    } else {
        std::cout << "none\n";
    }
    std::cout << "NextObjectID: " << manager.fileStore().storedNextObjectId() << '\n'
              << "DatabaseStart: " << manager.fileStore().databaseStart() << '\n'
              << "NeedsRepair: " << (needsRepair ? "yes" : "no") << '\n';
    const FileCheckResult check = checkDatabaseFile(manager);
    std::cout << "PagesByType: " << pagesByTypeText(check) << '\n' << "FreePages: " << check.freePages << '\n';
    manager.closeDatabaseFile();
    return 0;
}

int runCheck(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {});
    DiskPageManager manager;
    openForInspection(manager, parsed.file);
    const FileCheckResult check = checkDatabaseFile(manager);
    manager.closeDatabaseFile();
    if (!check.ok()) {
        for (const auto& problem : check.problems)
            std::cout << problem << '\n';
        std::cout << check.problems.size() << (check.problems.size() == 1 ? " problem" : " problems") << " found\n";
        return 1;
    }
    std::cout << "Pages: " << check.totalPages << " (used " << check.usedPages << ", free " << check.freePages << ")\n";
    for (int type = 0; type < kPageTypeCount; ++type) {
        if (check.pagesByType[type] > 0) {
            std::cout << "  " << pageTypeName(static_cast<uint16_t>(type)) << ": " << check.pagesByType[type] << '\n';
        }
    }
    std::cout << "ok\n";
    return 0;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"create", "create FILE [--cipher 0-7] [--page-size N] [--extent-pages N]",
         "Creates an empty database file, replacing an old one of that name that nobody has open.\n"
         "  --cipher ID        encrypt the file with cipher ID: 0 Rijndael_128, 1 Rijndael_256, 2 DES_Single,\n"
         "                     3 DES_Triple, 4 Blowfish, 5 Twofish_128, 6 Twofish_256, 7 Square\n"
         "  --page-size N      bytes per page, 512 to 65535 (default 4096)\n"
         "  --extent-pages N   pages per extent of free-space management (default 8)",
         runCreate},
        {"info", "info FILE",
         "Prints the file header of a database, one 'Name: value' line each, and the pages in use by type.", runInfo},
        {"check", "check FILE",
         "Reads every page and checks the page signatures and types, the free-space bitmaps, the data of\n"
         "    enciphered pages and the header's page counts. Prints a summary ending in 'ok' and exits with 0,\n"
         "    or lists every problem found and exits with 1.",
         runCheck},
    };
    return list;
}

}  // namespace rk::tools
