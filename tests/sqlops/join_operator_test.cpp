// Joins of two leaves: every kind over single and multi-column keys, rows without partner on
// both sides, NULL keys, groups of equal keys, the walk started from the smaller input, ON
// conditions kept by outer joins, NATURAL joins and the errors of key lists.
#include "sql/operators/join_operator.h"

#include <gtest/gtest.h>

#include "operator_fixture.h"

namespace rk::test {
namespace {

// The same rows for every join test: key 2 appears twice on each side (l2, l2b against r2, r2x), 4
// once on each, 1 and 5 only in L, 3 only in R, and each side has one NULL key, which must never
// pair with anything.
class JoinOperatorTest : public OperatorTest {
protected:
    JoinOperatorTest() {
        // L has one row more than R, so inner and full joins walk R first.
        fill("L", {{"1", "a", "l1"},
                   {"2", "b", "l2"},
                   {"2", "b", "l2b"},
                   {null, "c", "lnull"},
                   {"4", "d", "l4"},
                   {"5", "e", "l5"}});
        fill("R", {{"2", "b", "r2"}, {"2", "x", "r2x"}, {"3", "c", "r3"}, {null, "c", "rnull"}, {"4", "d", "r4"}});
    }

    // Qualifies each name with `table`. For example, keys("L", {"K", "S"}) gives L.K and L.S. The
    // names arrive by value, so they are moved into the list.
    static std::vector<ColumnName> keys(const char* table, std::vector<std::string> names) {
        std::vector<ColumnName> list;
        for (std::string& name : names)
            list.push_back({table, std::move(name)});
        return list;
    }

    // Builds a join of fresh leaves on L and R keyed on the same column names on both sides. The
    // false argument makes it a non-natural join, and the operator takes ownership of the optional
    // ON condition.
    std::unique_ptr<JoinOperator> join(JoinType type, std::vector<std::string> keyNames,
                                       std::unique_ptr<Expression> on = nullptr) {
        return std::make_unique<JoinOperator>(leaf("L"), leaf("R"), std::move(on), keys("L", keyNames),
                                              keys("R", keyNames), false, type);
    }

    // Every column of both sides, L's first.
    std::vector<std::string> joined(JoinOperator& op) {
        // An empty select list stands for every column of both inputs.
        std::vector<SelectListItem> all;
        op.setSelectList(all, false);
        run(op);
        // Sorting makes each comparison independent of the order in which the join emits its rows.
        return sorted(rows(op));
    }
};

// Pairs on K alone: the two L rows with key 2 times the two R rows with key 2 give four rows, plus
// the single pair on 4. Each row is L's K|S|V then R's K|S|W, with '-' for NULL.
const std::vector<std::string> kInnerOnK = {"2|b|l2b|2|b|r2", "2|b|l2b|2|x|r2x", "2|b|l2|2|b|r2", "2|b|l2|2|x|r2x",
                                            "4|d|l4|4|d|r4"};
// L rows with no partner on K: keys 1 and 5, and the NULL key, which R's NULL key does not match.
const std::vector<std::string> kLeftOnly = {"-|c|lnull|-|-|-", "1|a|l1|-|-|-", "5|e|l5|-|-|-"};

// Appends b to a and sorts the result, so outer-join expectations are built from the inner pairs
// plus each side's unmatched rows.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

TEST_F(JoinOperatorTest, EveryKindKeepsTheRowsWithoutPartnerItShouldAndNeverMatchesNullKeys) {
    struct Case {
        JoinType type;
        std::vector<std::string> keys;
        std::vector<std::string> expected;
    };
    // R rows with no partner on K: key 3, and the NULL key. Their L columns are padded with NULL.
    const std::vector<std::string> rightOnlyOnK = {"-|-|-|-|c|rnull", "-|-|-|3|c|r3"};
    // On K and S together, r2x's S value 'x' meets no L row, so only the pairs with r2 remain,
    // plus the pair on 4.
    const std::vector<std::string> innerOnKS = {"2|b|l2b|2|b|r2", "2|b|l2|2|b|r2", "4|d|l4|4|d|r4"};
    // Under the two-column key, r2x joins the R rows left without a partner.
    const std::vector<std::string> rightOnlyOnKS = {"-|-|-|-|c|rnull", "-|-|-|2|x|r2x", "-|-|-|3|c|r3"};
    const std::vector<Case> cases = {
        {JoinType::Inner, {"K"}, kInnerOnK},
        {JoinType::Left, {"K"}, plus(kInnerOnK, kLeftOnly)},
        {JoinType::Right, {"K"}, plus(kInnerOnK, rightOnlyOnK)},
        {JoinType::Full, {"K"}, plus(plus(kInnerOnK, kLeftOnly), rightOnlyOnK)},
        {JoinType::Inner, {"K", "S"}, innerOnKS},
        {JoinType::Left, {"K", "S"}, plus(innerOnKS, kLeftOnly)},
        {JoinType::Right, {"K", "S"}, plus(innerOnKS, rightOnlyOnKS)},
        {JoinType::Full, {"K", "S"}, plus(plus(innerOnKS, kLeftOnly), rightOnlyOnKS)},
    };
    for (const Case& c : cases) {
        auto op = join(c.type, c.keys);
        // The failure message names the case by its join kind and the number of key columns.
        EXPECT_EQ(joined(*op), sorted(c.expected)) << "kind " << static_cast<int>(c.type) << " keys " << c.keys.size();
        // Inner and full joins walk the smaller input first; the columns stay L then R.
        EXPECT_EQ(op->swapped(), c.type == JoinType::Inner || c.type == JoinType::Full);
        // R's columns that share a name with an L column get a _1 suffix.
        EXPECT_EQ(fieldNames(*op), (std::vector<std::string>{"K", "S", "V", "K_1", "S_1", "W"}));
    }
}

// With no key lists and no natural pairing, the operator reports itself as a cross join, although
// it was built with JoinType::Inner.
TEST_F(JoinOperatorTest, ACrossJoinPairsEveryRowAndCountsBeforeMaterialising) {
    auto op = std::make_unique<JoinOperator>(leaf("L"), leaf("R"), nullptr, std::vector<ColumnName>{},
                                             std::vector<ColumnName>{}, false, JoinType::Inner);
    EXPECT_EQ(op->type(), JoinType::Cross);
    ASSERT_TRUE(op->openTables());
    // After openTables and before execute, the count is already the product of the inputs: 6 × 5 =
    // 30.
    EXPECT_EQ(op->getRecordCount(), 30);
    std::vector<SelectListItem> all;
    op->setSelectList(all, false);
    run(*op);
    EXPECT_EQ(rows(*op).size(), 30u);
}

TEST_F(JoinOperatorTest, AnOnConditionKeptByAnOuterJoinDecidesWhichPairsMatch) {
    // l2b pairs with nothing, r3 and rnull have no key partner; r2 and r2x still meet l2.
    auto op = join(JoinType::Full, {"K"}, condition("V <> 'l2b'"));
    // The full join keeps l2b as a row of its own with an empty R side, because the ON condition
    // rejects its pairs but never drops the row itself. Rows without a key partner are kept as
    // well.
    EXPECT_EQ(joined(*op),
              sorted({"2|b|l2|2|b|r2", "2|b|l2|2|x|r2x", "4|d|l4|4|d|r4", "2|b|l2b|-|-|-", "-|c|lnull|-|-|-",
                      "1|a|l1|-|-|-", "5|e|l5|-|-|-", "-|-|-|-|c|rnull", "-|-|-|3|c|r3"}));

    // A right join keeps the right rows no pair was made with.
    auto right = join(JoinType::Right, {"K"}, condition("W <> 'r2x'"));
    // r2x fails the ON condition with every L row, so it appears alone. r2 still pairs with both
    // l2 and l2b.
    EXPECT_EQ(joined(*right), sorted({"2|b|l2|2|b|r2", "2|b|l2b|2|b|r2", "4|d|l4|4|d|r4", "-|-|-|2|x|r2x",
                                      "-|-|-|-|c|rnull", "-|-|-|3|c|r3"}));
}

TEST_F(JoinOperatorTest, ANaturalJoinPairsColumnsOfEqualNames) {
    auto op = std::make_unique<JoinOperator>(leaf("L"), leaf("R"), nullptr, std::vector<ColumnName>{},
                                             std::vector<ColumnName>{}, true, JoinType::Inner);
    // The two equal names, K and S, became the keys; V and W differ. The result therefore equals
    // the inner join on K and S.
    EXPECT_EQ(op->keyCount(), 2);
    EXPECT_EQ(joined(*op), sorted({"2|b|l2b|2|b|r2", "2|b|l2|2|b|r2", "4|d|l4|4|d|r4"}));
}

TEST_F(JoinOperatorTest, KeyPairsGivenRightSideFirstAreTurnedAround) {
    // The left key list names R and the right one names L. The result still matches the inner join
    // on K, with L's columns first.
    auto op = std::make_unique<JoinOperator>(leaf("L"), leaf("R"), nullptr, keys("R", {"K"}), keys("L", {"K"}), false,
                                             JoinType::Inner);
    EXPECT_EQ(joined(*op), sorted(kInnerOnK));
}

TEST_F(JoinOperatorTest, KeyListsThatDoNotResolveAreRefused) {
    struct Case {
        std::vector<ColumnName> left;
        std::vector<ColumnName> right;
        int code;
        std::string text;
    };
    // The errors are: lists of different length (10330); a left column L lacks (10331, FieldExists
    // 0); an unqualified K, which both tables have (10331, FieldExists 2); a right column R lacks
    // (10332); both keys taken from L (10334).
    const std::vector<Case> cases = {
        {keys("L", {"K", "S"}), keys("R", {"K"}), 10330, "Error - different lists length. L1 = 2, L2 = 1"},
        {keys("L", {"Z"}), keys("R", {"K"}), 10331,
         "Invalid field for join operation. Table name = '', FieldName = 'Z', i = 0, FieldExists = 0"},
        {{{"", "K"}},
         keys("R", {"K"}),
         10331,
         "Invalid field for join operation. Table name = '', FieldName = 'K', i = 0, FieldExists = 2"},
        {keys("L", {"K"}), keys("R", {"Q"}), 10332,
         "Invalid field for join operation. Table name = '', FieldName = 'Q', i = 0, FieldExists = 0"},
        {keys("L", {"K"}), keys("L", {"S"}), 10334,
         "Both join fields are from the same table. Field1 = 'K', Field2 = 'S', No1 = 0, No2 = 1."},
    };
    for (const Case& c : cases) {
        const Exception error =
            thrown([&] { JoinOperator(leaf("L"), leaf("R"), nullptr, c.left, c.right, false, JoinType::Inner); });
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.text(), c.text);
    }
}

TEST_F(JoinOperatorTest, TwoColumnsOfOneNameBecomeTitleAndTitle_1) {
    fillMovies();
    // A self join of Movies under the aliases a and b, keyed on Id.
    auto op = std::make_unique<JoinOperator>(leaf("Movies", "a"), leaf("Movies", "b"), nullptr, keys("a", {"Id"}),
                                             keys("b", {"Id"}), false, JoinType::Inner);
    auto list = items(column("a.Title"), column("b.Title"));
    op->setSelectList(list, false);
    op->setOrderBy("Id", "", "");
    run(*op);
    EXPECT_EQ(fieldNames(*op), (std::vector<std::string>{"Title", "Title_1"}));
    // Ordered by Id, the first row is Id 1, Heat paired with itself.
    EXPECT_EQ(rows(*op).front(), "Heat|Heat");
}

TEST_F(JoinOperatorTest, ConditionsOnTheJoinSeeTheMissingSideAsNull) {
    auto op = join(JoinType::Left, {"K"});
    // This filter is added after construction and sees the joined row. L rows without a partner
    // have a NULL W, so only kLeftOnly passes; every matched W here is a real value.
    op->filter().andWith(*condition("W IS NULL"));
    EXPECT_EQ(joined(*op), sorted(kLeftOnly));
}

TEST_F(JoinOperatorTest, TextKeysMatchExactlyWhileTheWalkFollowsTheIndexOrder) {
    // Codes that differ only in case sort next to each other; only equal texts pair.
    fillMovies();
    fill("Genres", {{"crime", "lower"}, {"Crime", "upper"}, {"Drama", "drama"}, {"comedy", "lower"}, {"War", "war"}});
    auto op = std::make_unique<JoinOperator>(leaf("Movies", "m"), leaf("Genres", "g"), nullptr, keys("m", {"Category"}),
                                             keys("g", {"Code"}), false, JoinType::Full);
    auto list = items(column("m.Title"), column("g.Name"));
    op->setSelectList(list, false);
    run(*op);
    // Crime pairs only with the code 'Crime' ('upper'), and Drama with 'Drama'. Comedy and Horror
    // find no code of equal text, so Brazil and alien stand alone. The codes crime, comedy and War
    // are left without a movie.
    EXPECT_EQ(sorted(rows(*op)),
              sorted({"Heat|upper", "heat|upper", "Ran|drama", "Brazil|-", "alien|-", "-|lower", "-|lower", "-|war"}));
}

}  // namespace
}  // namespace rk::test
