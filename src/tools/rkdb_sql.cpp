#include "tools/rkdb_sql.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "components/database.h"
#include "components/table.h"
#include "engine/types/date_time.h"
#include "sql/sql_processor.h"
#include "sql/sql_query_context.h"
#include "tools/password_input.h"
#include "tools/rkdb_commands.h"

namespace rk::tools {
namespace {

// The query of `rkdb sql`: the database component opened on the file, in the default session.
class CommandLineQuery final : public SqlQueryContext {
public:
    explicit CommandLineQuery(Database& database) : m_database(database) {}
    std::string sessionName() const override { return m_database.sessionName(); }
    std::string databaseName() const override { return m_database.databaseName(); }
    Database* database() const override { return &m_database; }
    bool inMemory() const override { return false; }
    bool requestLive() const override { return false; }

private:
    Database& m_database;
};

struct SqlOptions {
    std::string file;
    std::optional<std::string> sql;
    bool header = true;
    std::string nullText;
    int waitSeconds = 5;
};

SqlOptions parseSqlArguments(const std::vector<std::string>& args) {
    SqlOptions options;
    std::vector<std::string> seen;
    const auto value = [&](size_t& i, const std::string& option) -> const std::string& {
        for (const std::string& earlier : seen) {
            if (earlier == option)
                throw UsageError(option + " is given twice");
        }
        seen.push_back(option);
        if (option == "--no-header")
            return option;
        if (i + 1 >= args.size())
            throw UsageError(option + " needs a value");
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-c" || arg == "--command") {
            options.sql = value(i, "-c");
        } else if (arg == "--format") {
            if (value(i, arg) != "tsv")
                throw UsageError("--format takes tsv");
        } else if (arg == "--no-header") {
            value(i, arg);
            options.header = false;
        } else if (arg == "--null") {
            options.nullText = value(i, arg);
        } else if (arg == "--wait") {
            const std::string& text = value(i, arg);
            int seconds = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (error != std::errc() || end != text.data() + text.size() || seconds < 0 || seconds > 3600)
                throw UsageError("--wait takes a number from 0 to 3600");
            options.waitSeconds = seconds;
        } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
            throw UsageError("unknown option " + arg);
        } else if (options.file.empty()) {
            options.file = arg;
        } else {
            throw UsageError("unexpected argument " + arg);
        }
    }
    if (options.file.empty())
        throw UsageError("a database file name is needed");
    return options;
}

// The file through a database component of the default session: writable, silent (a file that
// needs repair is used as it is), the password from RKDB_PASSWORD or asked on the terminal.
std::unique_ptr<Database> openForSql(const SqlOptions& options) {
    if (::access(options.file.c_str(), F_OK) != 0)
        throw Failure("'" + options.file + "' does not exist");
    auto database = std::make_unique<Database>();
    database->setDatabaseName("rkdb");
    database->setDatabaseFileName(options.file);
    database->setSilentMode(true);
    database->setLockRetryBudget(RetryBudget(options.waitSeconds * 10 + 1, 100,
                                             [] { std::cerr << "waiting for the database lock..." << std::endl; }));
    database->setPassword(environmentPassword());
    database->onPassword = [](Database& asking) {
        if (passwordInEnvironment())
            return false;
        auto typed = readPassword("Password: ");
        if (!typed)
            throw Failure("a password is needed: set RKDB_PASSWORD or run from a terminal");
        asking.setPassword(*typed);
        return true;
    };
    database->open();
    return database;
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string dateText(int32_t dayNumber) {
    const CalendarDate date = decodeDayNumber(dayNumber);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string timeText(int32_t milliseconds) {
    const ClockTime time = decodeTimeNumber(milliseconds);
    std::string text = twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
    if (time.millisecond != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", time.millisecond);
        text += fraction;
    }
    return text;
}

}  // namespace

std::string valueText(const Variant& value, const std::string& nullText) {
    if (value.isNull())
        return nullText;
    switch (value.dataType()) {
        case StorageType::Single:
        case StorageType::Double:
        case StorageType::Extended:
        case StorageType::Currency: {
            const double number = value.asDouble();
            char text[64];
            const auto result = std::to_chars(text, text + sizeof text, number);
            return std::string(text, result.ptr);
        }
        case StorageType::Logical:
            return value.asBoolean() ? "True" : "False";
        case StorageType::Date:
            return dateText(value.asDateNumber());
        case StorageType::Time:
            return timeText(value.asTimeNumber());
        case StorageType::DateTime: {
            const TimeStamp stamp = value.asTimeStamp();
            return dateText(stamp.date) + " " + timeText(stamp.time);
        }
        case StorageType::Blob:
        case StorageType::Bytes:
        case StorageType::VarBytes: {
            static const char kDigits[] = "0123456789abcdef";
            std::string text;
            for (uint8_t byte : value.bytes()) {
                text += kDigits[byte >> 4];
                text += kDigits[byte & 15];
            }
            return text;
        }
        default:
            return value.asString();
    }
}

std::string escapeField(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                escaped += "\\t";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\\':
                escaped += "\\\\";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

int runSql(const std::vector<std::string>& args) {
    const SqlOptions options = parseSqlArguments(args);
    std::string sql;
    if (options.sql) {
        sql = *options.sql;
    } else {
        sql.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<Database> database = openForSql(options);
    CommandLineQuery query(*database);
    SqlProcessor processor(query);
    processor.setSql(sql);
    processor.execute();
    Table* result = processor.resultTable();
    if (result == nullptr)
        return 0;
    std::ostringstream out;
    const int columns = result->fieldCount();
    if (options.header) {
        for (int i = 0; i < columns; ++i)
            out << (i > 0 ? "\t" : "") << escapeField(result->fields().at(i).fieldName());
        out << '\n';
    }
    for (result->first(); !result->eof(); result->next()) {
        for (int i = 0; i < columns; ++i) {
            Variant value;
            result->getFieldValue(i, value);
            out << (i > 0 ? "\t" : "") << escapeField(valueText(value, options.nullText));
        }
        out << '\n';
    }
    std::cout << out.str();
    return 0;
}

}  // namespace rk::tools
