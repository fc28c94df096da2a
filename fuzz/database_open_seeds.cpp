// Writes the seed corpus of database_open_fuzz: small database files that open, so that the
// fuzzer starts from inputs that reach the header, the crypt header and the pages instead of
// stopping at the signature. Usage: database_open_seeds FOLDER
//   plain.rkdb      an empty database without pages
//   encrypted.rkdb  an empty database enciphered with the fuzz target's password "fuzz"
//   pages.rkdb      a database with committed record and index pages
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/exception.h"
#include "engine/storage/disk_page_manager.h"

namespace {

void write(const std::string& path, const rk::Password& password, int pages) {
    rk::DiskPageManager manager;
    manager.createDatabaseFile(path, password, 8, 512);
    for (int i = 0; i < pages; ++i) {
        rk::PageGuard page = manager.addPage(0, i + 1 == pages ? rk::PageType::TableIndex : rk::PageType::TableRecord);
        std::memset(page->data(), 'a' + i, page->dataSize());
    }
    manager.applyChanges(0);
    manager.closeDatabaseFile();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: database_open_seeds FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    try {
        write(folder + "/plain.rkdb", {}, 0);
        write(folder + "/encrypted.rkdb", {"fuzz", 0}, 2);
        write(folder + "/pages.rkdb", {}, 4);
    } catch (const rk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
