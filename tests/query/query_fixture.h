// The catalogue's database for the query tests: a file videos.rkdb opened through the component
// dbVideos (database "videos") of the default session, with a table Details shaped as the
// catalogue's (its 32 columns, an index on Title) made and filled through the table component,
// and a table Categories (Name, Shown) for a master.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/database.h"
#include "components/table.h"
#include "query/query.h"
#include "support/temp_dir.h"

namespace rk::test {

// One catalogue entry of the fixture.
struct Entry {
    std::string title;
    std::string category;
    std::string star1;
    std::string star2;
    std::string year;
    bool marked = false;
};

inline const std::vector<Entry>& catalogueEntries() {
    static const std::vector<Entry> entries = {
        {"The Thing", "Horror", "Kurt Russell", "Wilford Brimley", "1982", true},
        {"Alien", "Horror", "Sigourney Weaver", "Tom Skerritt", "1979", false},
        {"the Birds", "Horror", "Tippi Hedren", "Rod Taylor", "1963", false},
        {"Heat", "Crime", "Al Pacino", "Robert De Niro", "1995", true},
        {"Brazil", "Comedy", "Jonathan Pryce", "Robert De Niro", "1985", false},
        {"THE General", "Comedy", "Buster Keaton", "Marion Mack", "1926", true},
    };
    return entries;
}

class QueryTest : public ::testing::Test {
protected:
    QueryTest() {
        database.setName("dbVideos");
        database.setDatabaseName("videos");
        database.setDatabaseFileName(file);
        database.createDatabase();
        database.open();
        createDetails();
        createCategories();
        query.setName("Query1");
        query.setDatabaseName("videos");
    }

    // Details: Title (string 50, required), Category, ..., Summary (memo), ..., Marked (logical),
    // ..., ID, as the catalogue defines it; the index ByTitle.
    void createDetails() {
        Table details;
        details.setDatabaseName("videos");
        details.setTableName("Details");
        data::FieldDefs& fields = details.fieldDefs();
        const auto text = [&](const char* name, int size) { fields.add(name, data::FieldType::String, size); };
        fields.add("Title", data::FieldType::String, 50, true);
        text("Category", 30);
        for (const char* name : {"Director", "Producer", "Format", "Runtime"})
            text(name, 20);
        for (const char* name : {"User1", "User2", "User3", "User4"})
            text(name, 30);
        text("Rated", 20);
        text("Rating", 20);
        fields.add("Summary", data::FieldType::Memo);
        for (const char* name : {"Star1", "Star2", "Star3", "Star4"})
            text(name, 30);
        for (const char* name : {"Year", "Speed", "Sound", "Close_cap", "Content", "Price"})
            text(name, 20);
        fields.add("Marked", data::FieldType::Boolean);
        for (const char* name : {"Multiset", "Tapes", "Av_clip", "Picture", "Surround"})
            text(name, 20);
        text("Clipfile", 100);
        text("Display", 20);
        text("ID", 20);
        details.indexDefs().add("ByTitle", "Title");
        details.createTable();
        details.open();
        for (const Entry& entry : catalogueEntries())
            addEntry(details, entry);
        details.close();
    }

    static void addEntry(data::DataSet& details, const Entry& entry) {
        details.append();
        details.fieldByName("Title").setAsString(entry.title);
        details.fieldByName("Category").setAsString(entry.category);
        details.fieldByName("Star1").setAsString(entry.star1);
        details.fieldByName("Star2").setAsString(entry.star2);
        details.fieldByName("Year").setAsString(entry.year);
        details.fieldByName("Marked").setAsBoolean(entry.marked);
        details.fieldByName("Summary").setAsString("About " + entry.title);
        details.post();
    }

    // Categories: Name (string 30), Shown (logical), in the order Horror, Crime, Comedy, Western.
    void createCategories() {
        Table categories;
        categories.setDatabaseName("videos");
        categories.setTableName("Categories");
        categories.fieldDefs().add("Name", data::FieldType::String, 30);
        categories.fieldDefs().add("Shown", data::FieldType::Boolean);
        categories.createTable();
        categories.open();
        for (const char* name : {"Horror", "Crime", "Comedy", "Western"}) {
            categories.append();
            categories.fieldByName("Name").setAsString(name);
            categories.fieldByName("Shown").setAsBoolean(true);
            categories.post();
        }
        categories.close();
    }

    // The titles of an open dataset from the first record on; the dataset ends on the last.
    static std::vector<std::string> titles(data::DataSet& dataSet) {
        std::vector<std::string> seen;
        for (dataSet.first(); !dataSet.eof(); dataSet.next())
            seen.push_back(dataSet.fieldByName("Title").asString());
        return seen;
    }

    // The titles of the table Details as stored, read through a table component.
    std::vector<std::string> storedTitles() {
        Table details;
        details.setDatabaseName("videos");
        details.setTableName("Details");
        details.setIndexName("ByTitle");
        details.open();
        return titles(details);
    }

    TempDir dir;
    std::string file = dir.file("videos.rkdb");
    Database database;
    Query query;
};

}  // namespace rk::test
