/*
 * Implements `rkdb sql`. parseSqlArguments turns the arguments into SqlOptions, openForSql opens
 * the file writable, and one SqlRunner sends every statement through a single Query tied to that
 * database by name. runSql then takes one of three paths: an interactive shell, a script run
 * statement by statement, or the -c text run as one query. Before each statement opens, its
 * parameters get their --param values. SqlRunner keeps a reference to the options, so they must
 * outlive it.
 */
#include "tools/rkdb_sql.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "components/database.h"
#include "components/definition_conversions.h"
#include "data/field_defs.h"
#include "engine/base/exception.h"
#include "query/query.h"
#include "tools/password_input.h"
#include "tools/rkdb_commands.h"
#include "tools/sql_output.h"
#include "tools/sql_script.h"
#include "tools/sql_shell.h"

namespace rk::tools {

const char* const kSqlUsage =
    "sql FILE [-c SQL | -f SCRIPT] [--param NAME[:TYPE]=VALUE]... [--format table|tsv] [--no-header] [--null TEXT] "
    "[--wait SECONDS]";

const char* const kSqlHelp =
    "Runs SQL statements on the file through a query and prints their results. With -c the text is\n"
    "    run as one query: its statements (separated by ';') in turn, and the rows of the last one are\n"
    "    printed. A script (-f SCRIPT, or standard input when neither -c nor -f is given) is run one\n"
    "    statement at a time, each result printed as it comes; the first statement that fails stops\n"
    "    it with 'line N: ' and the engine's message on standard error. When standard input is a\n"
    "    terminal and neither -c nor -f is given, statements are typed at a prompt instead, with line\n"
    "    editing and a history kept in $XDG_STATE_HOME/reelkeep/rkdb_history (~/.local/state/...);\n"
    "    each runs when its ';' is typed, and .tables, .schema TABLE, .help and .quit are the\n"
    "    session's own commands. A statement without result\n"
    "    rows prints 'N rows affected'. Values are in the engine's text form: integers in decimal,\n"
    "    floats in the shortest text that reads back to the same number, True / False, dates\n"
    "    YYYY-MM-DD, times HH:MM:SS[.mmm], date-times YYYY-MM-DD HH:MM:SS[.mmm], binary values in\n"
    "    hexadecimal; a tab, line feed, carriage return or backslash inside a value is written \\t,\n"
    "    \\n, \\r or \\\\. The file is opened writable; its password comes from RKDB_PASSWORD or is asked\n"
    "    on the terminal, never from the command line. An error of -c prints the engine's message and\n"
    "    nothing else, and exits with 1.\n"
    "  -c SQL             the SQL text to run as one query\n"
    "  -f SCRIPT          the file of a script to run statement by statement ('-': standard input)\n"
    "  --param NAME=VALUE the value of the parameter :NAME; a VALUE written as the engine writes an\n"
    "                     integer or a float is that number, any other is text. Every parameter of\n"
    "                     the statements needs a value; each NAME may be given once.\n"
    "  --param NAME:TYPE=VALUE  VALUE converted to the SQL type TYPE (INTEGER, FLOAT, LOGICAL, DATE,\n"
    "                     TIME, DATETIME, VARCHAR, ...); an empty VALUE is NULL\n"
    "  --format FORMAT    table (the default): aligned columns under a line of names and a line of\n"
    "                     dashes, numbers to the right; tsv: tab-separated lines\n"
    "  --no-header        leave out the column names (and the dashes)\n"
    "  --null TEXT        how NULL is written (default: nothing)\n"
    "  --wait SECONDS     how long to wait while another program holds the database lock (default 5)";

namespace {

// One --param: the name, the SQL type given after ':' (none: told from the value) and the value.
struct ParamSetting {
    std::string name;
    std::optional<ColumnType> type;
    // Everything after the first '=', so a value may itself contain '='. Empty with a type gives
    // NULL; empty without one ends up as an empty text.
    std::string value;
};

struct SqlOptions {
    std::string file;
    std::optional<std::string> sql;
    std::optional<std::string> script;
    std::vector<ParamSetting> params;
    OutputFormat format = OutputFormat::Table;
    bool header = true;
    std::string nullText;
    int waitSeconds = 5;
    bool help = false;
};

// Splits at the first '=' and takes the type after the last ':' before it. "id:INTEGER=7" gives
// name "id", type INTEGER and value "7"; "a=b=c" gives value "b=c"; "=5" and ":INTEGER=5" are
// refused because the name is empty.
ParamSetting parseParamSetting(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("--param takes NAME=VALUE or NAME:TYPE=VALUE");
    ParamSetting setting;
    setting.name = text.substr(0, equals);
    setting.value = text.substr(equals + 1);
    if (const std::size_t colon = setting.name.rfind(':'); colon != std::string::npos) {
        const std::string typeName = setting.name.substr(colon + 1);
        setting.name.erase(colon);
        const ColumnType type = columnTypeByName(typeName);
        if (type == ColumnType::None || frameworkFieldType(type) == data::FieldType::Unknown)
            throw UsageError("--param: '" + typeName + "' is no SQL type a parameter can have");
        setting.type = type;
    }
    if (setting.name.empty())
        throw UsageError("--param takes NAME=VALUE or NAME:TYPE=VALUE");
    return setting;
}

// Reads the options in any order around the single FILE. An argument error still throws when
// --help is given, but once all are read, help skips the remaining checks.
SqlOptions parseSqlArguments(const std::vector<std::string>& args) {
    SqlOptions options;
    // Options taken through `value` so far, each under one key (-c and --command both as "-c"), so
    // each of them may be given once.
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
        // Takes the next argument as the value even when it begins with '-', so "-f -" names
        // standard input.
        return args[++i];
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "-c" || arg == "--command") {
            options.sql = value(i, "-c");
        } else if (arg == "-f" || arg == "--file") {
            options.script = value(i, "-f");
        } else if (arg == "--param") {
            // --param bypasses `value` because it may be repeated; only the same NAME twice, as
            // compared by sameName, is refused.
            if (i + 1 >= args.size())
                throw UsageError("--param needs a value");
            ParamSetting setting = parseParamSetting(args[++i]);
            for (const ParamSetting& earlier : options.params) {
                if (data::sameName(earlier.name, setting.name))
                    throw UsageError("--param " + setting.name + " is given twice");
            }
            options.params.push_back(std::move(setting));
        } else if (arg == "--format") {
            const std::string& format = value(i, arg);
            if (format == "table")
                options.format = OutputFormat::Table;
            else if (format == "tsv")
                options.format = OutputFormat::Tsv;
            else
                throw UsageError("--format takes table or tsv");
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
    if (options.help)
        return options;
    if (options.file.empty())
        throw UsageError("a database file name is needed");
    if (options.sql && options.script)
        throw UsageError("-c and -f cannot be given together");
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
    // The retry count is waitSeconds*10+1 with a 100 ms pause: --wait 5 gives 51, --wait 0 gives
    // 1. The lambda writes a notice to standard error when the budget calls it.
    database->setLockRetryBudget(RetryBudget(options.waitSeconds * 10 + 1, 100,
                                             [] { std::cerr << "waiting for the database lock..." << std::endl; }));
    usePasswordOfUser(*database);
    database->open();
    return database;
}

// The text of a script file, or of standard input for "-" or no file.
std::string readScript(const std::optional<std::string>& file) {
    // Standard input is read to its end before any statement runs, so a piped script executes only
    // after the pipe closes.
    if (!file || *file == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        throw Failure("cannot read '" + *file + "': " + std::strerror(errno));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A value without a type: a number when written as the engine writes that number (so "007" and
// "1.50" stay texts), else the text.
void setInferredValue(data::Param& param, const std::string& text) {
    // The integer form must use every character and print back identically, so "007" and "+5" fail
    // here while "-12" passes. Values within 32 bits become an integer parameter; larger ones,
    // such as "3000000000", become a 64-bit value.
    std::int64_t whole = 0;
    const char* const end = text.data() + text.size();
    if (auto [stop, error] = std::from_chars(text.data(), end, whole);
        error == std::errc() && stop == end && std::to_string(whole) == text) {
        if (whole >= INT32_MIN && whole <= INT32_MAX)
            param.setAsInteger(static_cast<std::int32_t>(whole));
        else
            param.setValue(data::Value(whole));
        return;
    }
    // The float form also needs the shortest text of the number to equal the input: "0.25" becomes
    // a float, while "1.50" (printed "1.5") and "99999999999999999999" (printed "1e+20") stay
    // texts.
    double number = 0;
    if (auto [stop, error] = std::from_chars(text.data(), end, number); error == std::errc() && stop == end) {
        char shortest[64];
        const auto written = std::to_chars(shortest, shortest + sizeof shortest, number);
        if (std::string(shortest, written.ptr) == text) {
            param.setAsFloat(number);
            return;
        }
    }
    param.setAsString(text);
}

// Gives every parameter of `query` its --param value; throws Failure for one without.
void applyParams(Query& query, const std::vector<ParamSetting>& settings) {
    // Walks the query's own parameters, not the settings, so a --param that matches no parameter
    // is ignored.
    for (data::Param& param : query.params()) {
        const ParamSetting* setting = nullptr;
        for (const ParamSetting& candidate : settings) {
            if (data::sameName(candidate.name, param.name()))
                setting = &candidate;
        }
        // In a script this is reported with the statement's line; with -c it leaves runSql, which
        // catches only engine exceptions there.
        if (setting == nullptr)
            throw Failure("no value for the parameter '" + param.name() + "': give --param " + param.name() + "=VALUE");
        if (!setting->type) {
            setInferredValue(param, setting->value);
            continue;
        }
        // Cleared first, so an empty VALUE leaves only the data type, which is how NULL is given;
        // a non-empty VALUE is set as a text value.
        param.clear();
        param.setDataType(frameworkFieldType(*setting->type));
        if (!setting->value.empty())
            param.setValue(data::Value(setting->value));
    }
}

std::string rowsAffectedText(std::int64_t rows) {
    return std::to_string(rows) + (rows == 1 ? " row affected\n" : " rows affected\n");
}

// Runs SQL texts through one query on the database and gives their output.
class SqlRunner {
public:
    // The query reaches the file through the database's name, not through the component itself.
    SqlRunner(const SqlOptions& options, const Database& database) : m_options(options) {
        m_query.setDatabaseName(database.databaseName());
    }

    // The output of `sql`: the rows of its result, or how many rows it changed when it gives
    // none. Throws the engine's errors and Failure for a parameter without a value.
    std::string run(const std::string& sql) {
        m_query.setSql(sql);
        applyParams(m_query, m_options.params);
        try {
            m_query.open();
        } catch (const Exception& e) {
            // This code is taken to mean the statement gave no result set, so its affected-row
            // count is reported. Any other engine error goes to the caller. The query is not
            // closed on this path.
            if (e.code() != error::kCreateTableHandleFailed.code)
                throw;
            return rowsAffectedText(m_query.rowsAffected());
        }
        const ResultText result = resultText();
        m_query.close();
        return formatResult(result, m_options.format, m_options.header);
    }

private:
    // Column names and a numeric flag per column come from the field definitions. The cursor is
    // then walked from first to eof, each value turned into text with the --null text. Escaping is
    // left to formatResult.
    ResultText resultText() {
        ResultText result;
        const FieldDefs& fields = m_query.engineFieldDefs();
        const int columns = fields.count();
        for (int i = 0; i < columns; ++i) {
            result.columns.push_back(fields[i].name());
            result.numeric.push_back(isNumericType(fields[i].dataType()));
        }
        for (m_query.first(); !m_query.eof(); m_query.next()) {
            std::vector<std::string>& row = result.rows.emplace_back();
            for (int i = 0; i < columns; ++i) {
                Variant value;
                m_query.getFieldValue(i, value);
                row.push_back(valueText(value, m_options.nullText));
            }
        }
        return result;
    }

    const SqlOptions& m_options;
    Query m_query;
};

// Runs a script statement by statement, printing each output as it comes; returns the exit code.
int runScript(SqlRunner& runner, const SqlOptions& options, const std::string& script) {
    // Decides whether a blank line goes before an output: table outputs are separated by one,
    // while tsv outputs follow each other directly.
    bool first = true;
    for (const ScriptStatement& statement : splitScript(script)) {
        std::string output;
        try {
            // splitScript pads each statement with line feeds and blanks up to its place in the
            // script, so positions the engine reports inside it match the script's.
            output = runner.run(statement.text);
        } catch (const Exception& e) {
            // Flushed first so the message follows the earlier statements' outputs when both
            // streams go to one terminal.
            std::cout << std::flush;
            std::cerr << "line " << statement.line << ": " << e.message() << '\n';
            return 1;
        } catch (const std::exception& e) {
            std::cout << std::flush;
            std::cerr << "line " << statement.line << ": " << e.what() << '\n';
            return 1;
        }
        if (!first && options.format == OutputFormat::Table)
            std::cout << '\n';
        first = false;
        std::cout << output << std::flush;
    }
    return 0;
}

}  // namespace

int runSql(const std::vector<std::string>& args) {
    const SqlOptions options = parseSqlArguments(args);
    if (options.help) {
        std::cout << "Usage: rkdb " << kSqlUsage << "\n\n    " << kSqlHelp << '\n';
        return 0;
    }
    std::unique_ptr<Database> database = openForSql(options);
    SqlRunner runner(options, *database);
    // Piped standard input falls through to the script path. The actions capture runner and
    // database by reference, and both live until runShell returns.
    if (!options.sql && !options.script && ::isatty(STDIN_FILENO) == 1) {
        ShellActions actions;
        actions.runStatement = [&](const std::string& sql) { return runner.run(sql); };
        actions.tables = [&] { return tablesText(*database); };
        actions.schema = [&](const std::string& table) { return schemaText(*database, table); };
        return runShell(actions, options.file);
    }
    if (!options.sql)
        return runScript(runner, options, readScript(options.script));
    std::string output;
    try {
        output = runner.run(*options.sql);
    } catch (const Exception& e) {
        std::cerr << e.message() << '\n';
        return 1;
    }
    std::cout << output;
    return 0;
}

}  // namespace rk::tools
