/*
 * Tests the ordered, owning lists of metadata definitions and a single definition. It covers
 * positional edits and their range checks, name lookups that ignore case, and id lookups that
 * return the first match. It also covers deep copying between lists, and the errors raised by the
 * base list and by oversized names or negative ids. Two helpers build and read lists: namesOf
 * reads names back in list order, and fillAbc appends three integer fields. Each test builds its
 * own lists, so no state is shared between tests.
 */
#include "engine/meta/meta_object_def.h"

#include <gtest/gtest.h>

#include "engine/base/exception.h"
#include "engine/meta/field_def.h"
#include "engine/meta/index_def.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;

// Walks positions 0 to count()-1 through item(), so the result mirrors the list's order after each
// insert, move or remove.
std::vector<std::string> namesOf(const MetaObjectDefs& defs) {
    std::vector<std::string> names;
    for (int i = 0; i < defs.count(); ++i)
        names.push_back(defs.item(i).name());
    return names;
}

// A field list A (id 1), B (id 2), C (id 3).
void fillAbc(FieldDefs& fields) {
    for (const char* name : {"A", "B", "C"}) {
        FieldDef& field = fields.createAndAdd();
        field.setName(name);
        // The new field is already counted when count() is read, so the ids come out as 1, 2, 3.
        field.setObjectId(fields.count());
        field.setDataType(ColumnType::Integer, 0);
    }
}

TEST(MetaObjectDefsTest, PositionsInsertMoveReplaceAndRemove) {
    FieldDefs fields;
    fillAbc(fields);
    auto d = std::make_unique<FieldDef>();
    d->setName("D");
    fields.insert(1, std::move(d));
    EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"A", "D", "B", "C"}));
    // Taking A out of index 0 and placing it at index 3 shifts D, B and C down by one.
    fields.move(0, 3);
    EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"D", "B", "C", "A"}));
    fields.move(2, 0);
    EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"C", "D", "B", "A"}));
    auto e = std::make_unique<FieldDef>();
    e->setName("E");
    fields.replace(1, std::move(e));
    // replace took D's slot at index 1, so removing index 0 drops C.
    fields.remove(0);
    EXPECT_EQ(namesOf(fields), (std::vector<std::string>{"E", "B", "A"}));
    auto end = std::make_unique<FieldDef>();
    end->setName("End");
    // Inserting at count() appends. After this the valid positions are 0 to 3, so item, remove and
    // move refuse 4, while insert accepts up to count() and refuses 5.
    fields.insert(fields.count(), std::move(end));
    EXPECT_EQ(fields[3].name(), "End");

    for (const int bad : {-1, 4})
        EXPECT_EQ(errorCodeOf([&] { fields.item(bad); }), 30611) << bad;
    EXPECT_EQ(errorCodeOf([&] { fields.remove(4); }), 30611);
    EXPECT_EQ(errorCodeOf([&] { fields.move(0, 4); }), 30611);
    EXPECT_EQ(errorCodeOf([&] { fields.insert(5, std::make_unique<FieldDef>()); }), 30611);
    // None of the refused calls changed the list.
    EXPECT_EQ(fields.count(), 4);
    fields.clear();
    EXPECT_EQ(fields.count(), 0);
}

TEST(MetaObjectDefsTest, LookupsByNameIgnoreCaseAndByIdFindTheFirst) {
    FieldDefs fields;
    fillAbc(fields);
    fields[1].setName("TITLE");
    fields[2].setName("Élan");
    EXPECT_EQ(fields.indexOfName("Title"), 1);
    EXPECT_EQ(fields.fieldByName("title"), &fields[1]);
    EXPECT_EQ(fields.indexOfName("éLAN"), 2);
    EXPECT_EQ(fields.indexOfName("Titl"), -1);
    EXPECT_EQ(fields.findByName("missing"), nullptr);
    EXPECT_EQ(fields.indexOfId(3), 2);
    EXPECT_EQ(fields.findById(1), &fields[0]);
    // Two fields now carry id 1, and the scan from the front stops at index 0.
    fields[2].setObjectId(1);
    EXPECT_EQ(fields.indexOfId(1), 0) << "the first of two";
    EXPECT_EQ(fields.indexOfId(-1), -1);
}

TEST(MetaObjectDefsTest, AssignDefsMakesOwnCopiesAndRefusesDuplicateNames) {
    FieldDefs fields;
    fillAbc(fields);
    Variant value(StorageType::Integer);
    value.setAsInteger(9);
    fields[0].setDefaultValue(value);
    fields[0].setSourceFieldNo(4);

    FieldDefs copies;
    copies.createAndAdd().setName("Old");
    // The earlier entry "Old" is dropped, and each field's name, default value, source field
    // number and id are copied.
    copies.assignDefs(fields);
    EXPECT_EQ(namesOf(copies), namesOf(fields));
    EXPECT_EQ(copies[0].defaultValue().asInteger(), 9);
    EXPECT_EQ(copies[0].sourceFieldNo(), 4);
    EXPECT_EQ(copies[2].objectId(), 3);
    copies[0].setName("Changed");
    EXPECT_EQ(fields[0].name(), "A") << "copies are the list's own";
    // Assigning a list to itself must not empty it before reading from it.
    copies.assignDefs(copies);
    EXPECT_EQ(copies.count(), 3) << "assigning a list to itself keeps it";

    // The name check ignores case, so "a" clashes with "A" when the third field is copied.
    fields[2].setName("a");
    const Exception duplicate = test::thrown([&] { copies.assignDefs(fields); });
    EXPECT_EQ(duplicate.code(), 10424);
    EXPECT_EQ(duplicate.text(), "Duplicate field name a");
    EXPECT_EQ(namesOf(copies), (std::vector<std::string>{"A", "B"})) << "the copies made before stay";

    IndexDefs indexes;
    indexes.createAndAdd().setName("I");
    // A list of index definitions cannot feed a list of field definitions, and the message names
    // both definition classes.
    const Exception mismatch = test::thrown([&] { copies.assignDefs(indexes); });
    EXPECT_EQ(mismatch.code(), 30612);
    EXPECT_EQ(mismatch.text(), "Cannot assign IndexDef to FieldDef");
}

TEST(MetaObjectDefsTest, TheBaseListMakesNoDefinitions) {
    MetaObjectDefs defs;
    // The plain base list cannot create an entry, and assignDefs on it fails with the same code.
    const Exception e = test::thrown([&] { defs.createAndAdd(); });
    EXPECT_EQ(e.code(), 30339);
    EXPECT_EQ(e.text(), "The method 'InternalAddCreated' not overrided in class 'MetaObjectDefs'");
    FieldDefs fields;
    fillAbc(fields);
    EXPECT_EQ(errorCodeOf([&] { defs.assignDefs(fields); }), 30339);
}

TEST(MetaObjectDefTest, NamesAndIdsStayStorable) {
    MetaObjectDef def;
    EXPECT_EQ(def.objectId(), -1);
    // 255 characters are accepted and 256 are refused, and the refused name leaves the old one in
    // place.
    def.setName(std::string(255, 'x'));
    const Exception e = test::thrown([&] { def.setName(std::string(256, 'y')); });
    EXPECT_EQ(e.code(), 30610);
    EXPECT_EQ(def.name(), std::string(255, 'x'));
    // -1, the default id, is accepted while values below it are refused.
    EXPECT_EQ(errorCodeOf([&] { def.setObjectId(-2); }), 30613);
    def.setObjectId(-1);

    const auto copy = def.clone();
    EXPECT_EQ(copy->name(), def.name());
    FieldDef field;
    // A FieldDef refuses to take its values from a plain MetaObjectDef, although cloning the base
    // works.
    EXPECT_EQ(errorCodeOf([&] { field.assign(def); }), 30612);
}

}  // namespace
}  // namespace rk
