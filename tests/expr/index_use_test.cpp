// Which conjuncts of a cursor's conditions an index can answer, and the scan conditions they make.
#include <gtest/gtest.h>

#include "engine/expr/expression.h"
#include "engine/expr/logic_nodes.h"
#include "expr/expr_test_support.h"
#include "support/thrown.h"

namespace rk {
namespace {

using test::errorCodeOf;
using test::integer;

class IndexUseTest : public ::testing::Test {
protected:
    // Field numbers follow the order of addField, so id is field 0 and title field 1, which the
    // keyWith calls rely on; the values set for id and title are what getBooleanValue reads later.
    IndexUseTest() {
        m_cursor.addField("id", ColumnType::Integer)
            .addField("title", ColumnType::String, 20)
            .addField("shown", ColumnType::Date)
            .addField("pic", ColumnType::Blob)
            .addField("small", ColumnType::SmallInt)
            .addField("ratio", ColumnType::Double);
        m_cursor.setInteger("id", 5);
        m_cursor.setText("title", "Alien");
        // Each index gets the next object id, so the checks compare condition.indexId() with
        // objectId() instead of a literal.
        addIndex("byId", {"id"});
        addIndex("byIdDesc", {"id"}, true);
        addIndex("byTitle", {"title"});
        addIndex("byTitleNoCase", {"title"}, false, true);
        addIndex("byIdTitle", {"id", "title"});
        addIndex("byPic", {"pic"});
        addIndex("noColumns", {});
        addIndex("bySmall", {"small"});
        addIndex("byShown", {"shown"});
        // The two temporary indexes differ only in owner, one belonging to session 99 and the
        // other to the cursor's own session, so the table can show that only the cursor's own
        // temporary index is used.
        IndexDef& other = addIndex("otherSession", {"id"});
        other.setTemporary(true);
        other.setOwnerSessionId(99);
        IndexDef& mine = addIndex("mySession", {"id"});
        mine.setTemporary(true);
        mine.setOwnerSessionId(m_cursor.sessionId());
    }

    // Every column of an index shares one direction and one case rule; an empty field list yields
    // an index with no columns.
    IndexDef& addIndex(const std::string& name, std::vector<std::string> fields, bool descending = false,
                       bool caseInsensitive = false) {
        IndexDef& index = m_indexes.createAndAdd();
        index.setName(name);
        // This is set after createAndAdd, so the id is the new count: 1 for byId, 2 for byIdDesc,
        // and so on.
        index.setObjectId(m_indexes.count());
        std::vector<std::string> directions(fields.size(), descending ? "DESC" : "ASC");
        std::vector<std::string> cases(fields.size(), caseInsensitive ? "NO_CASE" : "CASE");
        index.setColumns(fields, directions, cases);
        return index;
    }
    const IndexDef& index(std::string_view name) const { return *m_indexes.findByName(name); }

    // The helper takes caseInsensitive before partial, while parseFilter takes them the other way
    // round; partial lets a trailing "*" ask for a prefix.
    std::unique_ptr<Expression> filter(std::string_view text, bool caseInsensitive = false, bool partial = false) {
        auto expression = std::make_unique<Expression>();
        expression->parseFilter(&m_cursor, text, partial, caseInsensitive);
        return expression;
    }
    // Unlike filter, this binds the cursor before parsing and reads the condition from the lexer's
    // first statement; conditions built this way make NULLs fail comparisons.
    std::unique_ptr<Expression> statement(std::string_view text) {
        Lexer lexer{std::string(text), nullptr};
        lexer.nextCommand();
        auto expression = std::make_unique<Expression>();
        expression->bindToCursor(&m_cursor);
        expression->parseCondition(lexer);
        return expression;
    }
    // A key holding `value` in field `fieldNo`, as the cursor writes it.
    std::vector<uint8_t> keyWith(int32_t fieldNo, const Variant& value) const {
        // The buffer has the cursor's record size with only fieldNo written, so comparing it with
        // a condition's key checks both the field bytes and the key length.
        std::vector<uint8_t> key(static_cast<size_t>(m_cursor.recordSize()));
        m_cursor.writeField(key, fieldNo, value);
        return key;
    }
    // The key is copied into a vector so it compares directly with keyWith.
    static std::vector<uint8_t> bytes(const ScanSearchCondition& condition) {
        return {condition.key().begin(), condition.key().end()};
    }

    test::TestCursor m_cursor;
    IndexDefs m_indexes;
};

TEST_F(IndexUseTest, WhichComparisonsAnIndexCanServe) {
    struct Case {
        const char* condition;
        const char* index;
        int column;
        bool served;
    };
    // On column 1 of byIdTitle only an equality on title serves. The 20-wide title takes nine of
    // the two-byte characters but not ten, SmallInt cannot hold 70000, and a month of 13 makes the
    // date unusable. LIKE serves only with a leading literal prefix. An AND serves when one
    // conjunct fits, an OR does not. The other session's temporary index is refused while the
    // cursor's own is used.
    const Case cases[] = {
        {"id = 5", "byId", 0, true},
        {"5 < id", "byId", 0, true},
        {"id <= -3", "byIdDesc", 0, true},
        {"id <> 5", "byId", 0, false},
        {"id = 5", "byTitle", 0, false},
        {"id = 5", "byIdTitle", 1, false},
        {"title = 'a'", "byIdTitle", 1, true},
        {"title > 'a'", "byIdTitle", 1, false},
        {"title = 'a'", "byTitleNoCase", 0, false},
        {"title = 'abcdefghijklmnopqrstuvwxyz'", "byTitle", 0, false},
        {"title = 'ééééééééééé'", "byTitle", 0, false},
        {"title = 'éééééééééé'", "byTitle", 0, false},
        {"title = 'ééééééééé'", "byTitle", 0, true},
        {"title = 5", "byTitle", 0, true},
        {"pic IS NULL", "byPic", 0, false},
        {"id = 2.5", "byId", 0, false},
        {"id = '5'", "byId", 0, false},
        {"id = ratio", "byId", 0, false},
        {"small = 5", "bySmall", 0, true},
        {"small = 70000", "bySmall", 0, false},
        {"shown > '2024-01-01'", "byShown", 0, true},
        {"shown > '2024-13-01'", "byShown", 0, false},
        {"id IS NULL", "byId", 0, true},
        {"id IS NOT NULL", "byIdTitle", 1, false},
        {"id = 5", "otherSession", 0, false},
        {"id = 5", "mySession", 0, true},
        {"title LIKE 'Al%'", "byTitle", 0, true},
        {"title NOT LIKE 'Al%'", "byTitle", 0, false},
        {"title LIKE '%en'", "byTitle", 0, false},
        {"id > 5 OR id < 2", "byId", 0, false},
        {"title = 'x' AND id = 5", "byId", 0, true},
        {"id = 5", "noColumns", 0, false},
        {"id = 5", "byId", 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filter(c.condition)->canUseIndex(index(c.index), c.column), c.served)
            << c.condition << " on " << c.index << " column " << c.column;
    }
    // The filter's case rule must match the index: a case-insensitive filter uses only
    // byTitleNoCase, and the earlier row shows the reverse.
    EXPECT_TRUE(filter("title = 'a'", true)->canUseIndex(index("byTitleNoCase"), 0));
    EXPECT_FALSE(filter("title = 'a'", true)->canUseIndex(index("byTitle"), 0));
}

TEST_F(IndexUseTest, ComparisonsMakeConditionsOfTheirKindInTheIndexOrder) {
    struct Case {
        const char* condition;
        ScanKind ascending;
        ScanKind descending;
    };
    // On the descending index each bound flips, so id < 5 is Less on byId and Greater on byIdDesc;
    // "5 > id" is read as id < 5.
    const Case cases[] = {
        {"id = 5", ScanKind::Equal, ScanKind::Equal},
        {"id < 5", ScanKind::Less, ScanKind::Greater},
        {"id > 5", ScanKind::Greater, ScanKind::Less},
        {"id <= 5", ScanKind::LessOrEqual, ScanKind::GreaterOrEqual},
        {"id >= 5", ScanKind::GreaterOrEqual, ScanKind::LessOrEqual},
        {"5 > id", ScanKind::Less, ScanKind::Greater},
    };
    for (const auto& c : cases) {
        auto expression = filter(c.condition);
        ScanSearchConditionArray array;
        // addScanConditions appends across calls, and byTitle adds nothing for a condition on id,
        // so two entries remain in call order: byId, then byIdDesc.
        expression->addScanConditions(array, index("byId"));
        expression->addScanConditions(array, index("byIdDesc"));
        expression->addScanConditions(array, index("byTitle"));
        ASSERT_EQ(array.count(), 2) << c.condition;
        EXPECT_EQ(array.item(0).kind(), c.ascending) << c.condition;
        EXPECT_EQ(array.item(1).kind(), c.descending) << c.condition;
        const ScanSearchCondition& condition = array.item(0);
        EXPECT_EQ(condition.indexId(), index("byId").objectId());
        EXPECT_EQ(condition.keyFieldCount(), 1);
        EXPECT_EQ(bytes(condition), keyWith(0, integer(5))) << c.condition;
        EXPECT_TRUE(condition.fromExpression());
        EXPECT_EQ(condition.sessionId(), 7);
        EXPECT_TRUE(condition.nullsCompareFalse());
        EXPECT_EQ(condition.partialLength(), -1);
        // A plain comparison is answered entirely by the scan, so its node is listed as covered.
        EXPECT_EQ(condition.coveredConjuncts(), std::vector<ExprNode*>{expression->root()});
        EXPECT_TRUE(condition.keyFieldNos().contains(0));
    }
}

TEST_F(IndexUseTest, NullRulesPrefixesAndNullTests) {
    const auto single = [&](Expression& expression, std::string_view name) {
        ScanSearchConditionArray array;
        expression.addScanConditions(array, index(name));
        EXPECT_EQ(array.count(), 1);
        // The condition is copied out because the array is local to the lambda; when the count
        // check fails a default condition is returned so the caller still has an object.
        return array.count() == 1 ? ScanSearchCondition(array.item(0)) : ScanSearchCondition();
    };
    // Filters sort NULL titles lowest; statements never let a NULL satisfy a comparison.
    EXPECT_FALSE(single(*filter("title < 'b'"), "byTitle").nullsCompareFalse());
    EXPECT_TRUE(single(*statement("title < 'b'"), "byTitle").nullsCompareFalse());

    // A LIKE prefix bounds a range of its first characters and leaves the pattern to decide;
    // a prefix asked for with "*" is answered by the range itself.
    auto like = filter("title LIKE 'Al%'");
    const ScanSearchCondition prefix = single(*like, "byTitle");
    EXPECT_EQ(prefix.kind(), ScanKind::Equal);
    // partialLength is the prefix length, 2 for "Al".
    EXPECT_EQ(prefix.partialLength(), 2);
    // Nothing is covered because the LIKE is still evaluated on the rows inside the range.
    EXPECT_TRUE(prefix.coveredConjuncts().empty());
    EXPECT_EQ(bytes(prefix), keyWith(1, test::text("Al")));
    // With partial set, "Zoë*" asks for the prefix "Zoë", three characters long, and the range
    // answers it, so the conjunct is covered.
    auto star = filter("title = 'Zoë*'", false, true);
    const ScanSearchCondition starred = single(*star, "byTitle");
    EXPECT_EQ(starred.partialLength(), 3);
    EXPECT_EQ(starred.coveredConjuncts().size(), 1u);

    // NULL keys sort lowest: IS NULL is an equality with NULL, IS NOT NULL what follows it.
    auto isNull = filter("id IS NULL");
    const ScanSearchCondition nullKey = single(*isNull, "byId");
    EXPECT_EQ(nullKey.kind(), ScanKind::Equal);
    // IS NULL makes a key holding a null integer, and its condition lets NULLs compare so that
    // this key can match.
    EXPECT_EQ(bytes(nullKey), keyWith(0, Variant(StorageType::Integer)));
    EXPECT_FALSE(nullKey.nullsCompareFalse());
    // IS NOT NULL is everything above the null key on an ascending index and below it on a
    // descending one.
    EXPECT_EQ(single(*filter("id IS NOT NULL"), "byId").kind(), ScanKind::Greater);
    EXPECT_EQ(single(*filter("id IS NOT NULL"), "byIdDesc").kind(), ScanKind::Less);

    // The value of an outer column is taken when the condition is made.
    test::TestOperator outer;
    outer.addColumn("o", "outerid", integer(9));
    // The condition is parsed before any binding, then bound to the cursor and to the outer
    // operator that provides outerid, so the key holds 9.
    Lexer lexer{"id = outerid", nullptr};
    lexer.nextCommand();
    Expression correlated;
    correlated.parseCondition(lexer);
    correlated.bindToCursor(&m_cursor, &outer);
    EXPECT_EQ(bytes(single(correlated, "byId")), keyWith(0, integer(9)));
}

TEST_F(IndexUseTest, EqualitiesExtendAConditionColumnByColumn) {
    auto expression = filter("title > 'A' AND id = 5 AND title = 'Alien'");
    ScanSearchConditionArray array;
    // The condition starts from id = 5 on column 0; title > 'A' is never used, since a later
    // column takes only an equality.
    expression->addScanConditions(array, index("byIdTitle"));
    ASSERT_EQ(array.count(), 1);
    ScanSearchCondition& condition = array.item(0);
    EXPECT_TRUE(expression->canUseIndex(index("byIdTitle"), 1));
    // This appends title = 'Alien' as the second key field: both values end up written into one
    // record-sized buffer, and both equalities become covered.
    EXPECT_TRUE(expression->addScanConditionValue(condition, index("byIdTitle")));
    EXPECT_EQ(condition.keyFieldCount(), 2);
    std::vector<uint8_t> key = keyWith(0, integer(5));
    m_cursor.writeField(key, 1, test::text("Alien"));
    EXPECT_EQ(bytes(condition), key);
    EXPECT_EQ(condition.coveredConjuncts().size(), 2u);
    EXPECT_EQ(condition.keyFieldNos().count(), 2);
    // Every column of byIdTitle is already in the key, so nothing more can be added.
    EXPECT_FALSE(expression->addScanConditionValue(condition, index("byIdTitle")));

    // Only an equality on the previous columns allows another one.
    auto range = filter("id > 5 AND title = 'Alien'");
    ScanSearchConditionArray ranges;
    range->addScanConditions(ranges, index("byIdTitle"));
    ASSERT_EQ(ranges.count(), 1);
    // id > 5 is a range, so the equality on title cannot extend it.
    EXPECT_FALSE(range->addScanConditionValue(ranges.item(0), index("byIdTitle")));
}

TEST_F(IndexUseTest, CoveredConjunctsAreNotEvaluatedAgain) {
    auto expression = filter("id = 5 AND title = 'Jaws'");
    // This is false because the cursor's title is "Alien", not "Jaws".
    EXPECT_FALSE(expression->getBooleanValue());
    ScanSearchConditionArray array;
    expression->addScanConditions(array, index("byTitle"));
    ASSERT_EQ(array.count(), 1);
    // On byTitle only title = 'Jaws' is covered, and a covered conjunct counts as true, so with id
    // = 5 true on the cursor the whole AND becomes true.
    for (ExprNode* conjunct : array.item(0).coveredConjuncts()) {
        conjunct->setCovered(true);
    }
    EXPECT_TRUE(expression->getBooleanValue());
    // Uncovering brings back the title comparison, which fails again.
    array.item(0).coveredConjuncts().front()->setCovered(false);
    EXPECT_FALSE(expression->getBooleanValue());

    auto root = filter("title = 'Jaws'");
    // Covering the root node makes the whole filter true.
    root->root()->setCovered(true);
    EXPECT_TRUE(root->getBooleanValue());
}

TEST_F(IndexUseTest, MisuseIsReported) {
    ScanSearchConditionArray array;
    // This is only the target of addScanConditionValue in the 20055 check.
    ScanSearchCondition condition(ScanKind::Equal, index("byId").objectId(), keyWith(0, integer(1)), 1);
    // The same code comes through the Expression and through its root node. Each node kind reports
    // misuse with its own code: 20054 and 20055 for a comparison whose side is not a bare column,
    // 20254 for a NULL test without a column, and 20255 for a NULL test on an index without
    // columns.
    EXPECT_EQ(errorCodeOf([&] { filter("id = 5")->addScanConditions(array, index("noColumns")); }), 20057);
    EXPECT_EQ(errorCodeOf([&] { filter("id = 5")->root()->addScanConditions(array, index("noColumns")); }), 20057);
    EXPECT_EQ(errorCodeOf([&] { filter("1 = id + 0")->root()->addScanConditions(array, index("byId")); }), 20054);
    EXPECT_EQ(errorCodeOf([&] { filter("1 = id + 0")->root()->addScanConditionValue(condition, index("byId")); }),
              20055);
    EXPECT_EQ(errorCodeOf([&] { filter("5 IS NULL")->root()->addScanConditions(array, index("byId")); }), 20254);
    EXPECT_EQ(errorCodeOf([&] { filter("id IS NULL")->root()->addScanConditions(array, index("noColumns")); }), 20255);
    const Exception e = test::thrown([&] { filter("id = 5")->addScanConditions(array, index("noColumns")); });
    EXPECT_EQ(e.text(), "Invalid index for search");
    // None of the calls that threw left a condition in the array.
    EXPECT_EQ(array.count(), 0);
}

}  // namespace
}  // namespace rk
