// rkdb: creates, inspects and checks Reelkeep database files from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "engine/base/exception.h"
#include "tools/rkdb_commands.h"

namespace {

void printHelp() {
    std::cout << "Usage: rkdb COMMAND FILE [OPTIONS]\n\n"
                 "Creates, inspects and checks Reelkeep database files.\n\n"
                 "A password is never given on the command line: rkdb takes it from the environment\n"
                 "variable RKDB_PASSWORD or, on a terminal, asks for it without echo.\n\n"
                 "Commands:\n";
    for (const auto& command : rk::tools::commands()) {
        std::cout << "  rkdb " << command.usage << "\n    " << command.help << "\n\n";
    }
    std::cout << "Each option may be given once. Any failure prints its message on standard error, and nothing\n"
                 "else of the command's output, and exits with 1.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printHelp();
        return args.empty() ? 1 : 0;
    }
    for (const auto& command : rk::tools::commands()) {
        if (args[0] != command.name)
            continue;
        try {
            return command.run(std::vector<std::string>(args.begin() + 1, args.end()));
        } catch (const rk::tools::UsageError& e) {
            std::cerr << "rkdb " << command.name << ": " << e.what() << "\nUsage: rkdb " << command.usage
                      << "\nTry 'rkdb --help'.\n";
            return 1;
        } catch (const rk::tools::Failure& e) {
            std::cerr << "rkdb " << command.name << ": " << e.what() << '\n';
            return 1;
        } catch (const rk::Exception& e) {
            std::cerr << e.message() << '\n';
            return 1;
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
    }
    std::cerr << "rkdb: unknown command '" << args[0] << "'\nTry 'rkdb --help'.\n";
    return 1;
}
