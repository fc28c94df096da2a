#include "app/catalogue_schema.h"

#include "components/database.h"
#include "components/table.h"

namespace rk::app {

const std::vector<CatalogueColumn>& catalogueColumns() {
    static const std::vector<CatalogueColumn> columns = [] {
        using data::FieldType;
        const auto text = [](const char* name, int size) {
            return CatalogueColumn{name, FieldType::String, size, false};
        };
        return std::vector<CatalogueColumn>{
            {"Title", FieldType::String, 50, true},
            text("Category", 30),
            text("Director", 20),
            text("Producer", 20),
            text("Format", 20),
            text("Runtime", 20),
            text("User1", 30),
            text("User2", 30),
            text("User3", 30),
            text("User4", 30),
            text("Rated", 20),
            text("Rating", 20),
            {"Summary", FieldType::Memo, 0, false},
            text("Star1", 30),
            text("Star2", 30),
            text("Star3", 30),
            text("Star4", 30),
            text("Year", 20),
            text("Speed", 20),
            text("Sound", 20),
            text("Close_cap", 20),
            text("Content", 20),
            text("Price", 20),
            {"Marked", FieldType::Boolean, 0, false},
            text("Multiset", 20),
            text("Tapes", 20),
            text("Av_clip", 20),
            text("Picture", 20),
            text("Surround", 20),
            text("Clipfile", 100),
            text("Display", 20),
            text("ID", 20),
        };
    }();
    return columns;
}

void createCatalogueSchema(Database& database) {
    Table details;
    details.setSessionName(database.sessionName());
    details.setDatabaseName(database.databaseName());
    details.setTableName(kDetailsTable);
    for (const CatalogueColumn& column : catalogueColumns()) {
        details.fieldDefs().add(column.name, column.type, column.size, column.required);
    }
    details.createTable();
    details.addIndex(kTitleIndex, "Title");
    details.addIndex(kCategoryIndex, "Category");
}

}  // namespace rk::app
