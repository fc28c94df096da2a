// Writes the seed corpus of database_open_fuzz: small database files that open, so that the
// fuzzer starts from inputs that reach the header, the crypt header and the pages instead of
// stopping at the signature. Usage: database_open_seeds FOLDER
//   plain.rkdb      an empty database without pages
//   encrypted.rkdb  an empty database enciphered with the fuzz target's password "fuzz"
//   pages.rkdb      a database with committed record and index pages
//   system.rkdb     a database with its system files, a table's lock file in the table list, and
//                   small and large BLOB values
//   catalogue.rkdb  a database of 1024-byte pages with a table of 40 records (an autoincrement key,
//                   an indexed title, a memo on every fourth), as the repair copies it
#include <cstdio>
#include <cstring>
#include <string>

#include "components/database.h"
#include "components/table.h"
#include "engine/base/exception.h"
#include "engine/storage/blob_page.h"
#include "engine/storage/disk_page_manager.h"
#include "engine/storage/system_files.h"
#include "engine/storage/table_locks_file.h"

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

void writeSystem(const std::string& path) {
    rk::DiskPageManager manager;
    manager.createDatabaseFile(path, {}, 8, 512);
    rk::SystemFiles files(manager);
    files.create(4);
    rk::TableLocksFile locks(manager);
    const rk::PageNo locksStart = locks.createFile(4);
    files.tableList().addTable("Videos", 1, rk::kNoPage, rk::kNoPage, locksStart);
    files.tableList().save();
    manager.applyChanges(rk::kSystemSession);
    {
        rk::PageGuard page = manager.addPage(0, rk::PageType::TableBlob);
        rk::SmallBlobPage small(*page);
        small.addEntry(rk::StoredBlob{0, 20, std::vector<uint8_t>(20, 'x')}, 0);
        small.addEntry(rk::StoredBlob{1, 90, std::vector<uint8_t>(30, 'y')}, 0);
    }
    rk::LargeBlobStore(manager, 0).write(rk::StoredBlob{0, 1500, std::vector<uint8_t>(1500, 'z')});
    manager.applyChanges(0);
    manager.closeDatabaseFile();
}

void writeCatalogue(const std::string& path) {
    rk::Database database;
    database.setDatabaseName("seed");
    database.setDatabaseFileName(path);
    database.setPageSize(1024);
    database.setMaxConnections(4);
    database.createDatabase();
    rk::Table films;
    films.setDatabaseName("seed");
    films.setTableName("Films");
    films.fieldDefs().add("Id", rk::data::FieldType::AutoInc);
    films.fieldDefs().add("Title", rk::data::FieldType::String, 30);
    films.fieldDefs().add("Notes", rk::data::FieldType::Memo);
    films.indexDefs().add("ByTitle", "Title");
    films.createTable();
    films.open();
    for (int i = 0; i < 40; ++i) {
        films.append();
        films.fieldByName("Title").setAsString("Film " + std::to_string(i));
        if (i % 4 == 0)
            films.fieldByName("Notes").setAsString(std::string(300 + i * 20, static_cast<char>('a' + i % 26)));
        films.post();
    }
    films.close();
    database.close();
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
        writeSystem(folder + "/system.rkdb");
        writeCatalogue(folder + "/catalogue.rkdb");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
