// Writes the seed corpus of meta_defs_fuzz: the stored lists of a small table (fields of several
// types with defaults and BLOB settings, two indexes, a constraint of each kind), so that the
// fuzzer starts from inputs that reach every member. Usage: meta_defs_seeds FOLDER
#include <cstdio>
#include <string>

#include "engine/base/exception.h"
#include "engine/base/memory_stream.h"
#include "engine/meta/constraint_def.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"

// A wrong argument count exits with 2, and a failure to build or write exits with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meta_defs_seeds FOLDER\n");
        return 2;
    }
    try {
        rk::FieldDefs fields;
        // Six columns of varied types. Sized types get a length of 30, and the others get 0.
        const std::pair<const char*, rk::ColumnType> columns[] = {
            {"ID", rk::ColumnType::AutoInc},     {"Title", rk::ColumnType::String},
            {"Summary", rk::ColumnType::Memo},   {"Price", rk::ColumnType::Currency},
            {"Added", rk::ColumnType::DateTime}, {"Name", rk::ColumnType::WideString},
        };
        for (const auto& [name, type] : columns) {
            rk::FieldDef& field = fields.createAndAdd();
            field.setName(name);
            // createAndAdd has already counted the new field, so the object ids run from 1 to 6.
            field.setObjectId(fields.count());
            field.setDataType(type, rk::isSizedColumnType(type) ? 30 : 0);
        }
        // Title gets a text default, and Summary gets BLOB compression algorithm 1, mode 6. Added
        // gets "NOW()" stored as a string value.
        rk::Variant title(rk::StorageType::String);
        title.setAsString("Untitled");
        fields[1].setDefaultValue(title);
        fields[2].setBlobCompressionAlgorithm(1);
        fields[2].setBlobCompressionMode(6);
        rk::Variant now(rk::StorageType::String);
        now.setAsString("NOW()");
        fields[4].setDefaultValue(now);

        // Two indexes: the primary index "PK" (object id 10) and "ByTitle" (id 11, root page 7).
        // ByTitle's two columns differ in direction and case handling.
        rk::IndexDefs indexes;
        rk::IndexDef& primary = indexes.createAndAdd();
        primary.setName("PK");
        primary.setObjectId(10);
        primary.setPrimary(true);
        primary.setUnique(true);
        primary.setColumns({"ID"}, {"ASC"}, {"CASE"});
        rk::IndexDef& byTitle = indexes.createAndAdd();
        byTitle.setName("ByTitle");
        byTitle.setObjectId(11);
        byTitle.setRootPageNo(7);
        byTitle.setColumns({"Title", "Added"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});

        // One constraint of each kind. The primary constraint names index "PK" and its id 10. The
        // numbers beside the column names equal the object ids that ID and Title received above.
        rk::ConstraintDefs constraints;
        rk::PrimaryConstraintDef& pk = constraints.addPrimary();
        pk.setName("PK_Details");
        pk.setTargetName("PK");
        pk.setTargetId(10);
        pk.columns() = {{"ID", 1}};
        rk::UniqueConstraintDef& unique = constraints.addUnique();
        unique.setName("UQ_Title");
        unique.columns() = {{"Title", 2}};
        constraints.addNotNull().setName("NN_Title");
        rk::CheckConstraintDef& check = constraints.addCheck();
        check.setName("CHK_Price");
        check.setTableName("Details");
        rk::Variant low(rk::StorageType::Currency);
        low.setAsCurrency(0);
        // The check constraint holds only a lower bound, a currency value of 0.
        check.setMinValue(low);

        // The lists are written in the order the fuzzer's Lists::load reads them: fields, then
        // indexes, then constraints, all into one file.
        rk::MemoryStream stream;
        fields.saveToStream(stream);
        indexes.saveToStream(stream);
        constraints.saveToStream(stream);
        const std::string path = std::string(argv[1]) + "/table.bin";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // A short write counts as a failure just like a failed open.
        if (!file || std::fwrite(stream.data(), 1, static_cast<size_t>(stream.size()), file) !=
                         static_cast<size_t>(stream.size())) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
    } catch (const rk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
