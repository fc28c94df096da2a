// Set operations (UNION, INTERSECT, EXCEPT with and without ALL, columns paired by position or by
// name) and grouping (with and without GROUP BY, over empty and non-empty inputs, HAVING).
#include <gtest/gtest.h>

#include "operator_fixture.h"
#include "sql/operators/group_by_operator.h"
#include "sql/operators/table_expr_operator.h"
#include "sql/operators/union_operator.h"

namespace rk::test {
namespace {

// Same L and R rows as the join tests: duplicates of (2, b) in L, a NULL K on each side.
class SetOperatorTest : public OperatorTest {
protected:
    SetOperatorTest() {
        fill("L", {{"1", "a", "l1"},
                   {"2", "b", "l2"},
                   {"2", "b", "l2b"},
                   {null, "c", "lnull"},
                   {"4", "d", "l4"},
                   {"5", "e", "l5"}});
        fill("R", {{"2", "b", "r2"}, {"2", "x", "r2x"}, {"3", "c", "r3"}, {null, "c", "rnull"}, {"4", "d", "r4"}});
    }

    // A leaf showing `columns` ("K,S" style), as the SELECT of one side sets it.
    static std::unique_ptr<RelationalOperator> side(const std::string& table, std::vector<std::string> columns) {
        auto op = leaf(table);
        std::vector<SelectListItem> list;
        for (const std::string& name : columns)
            list.push_back(column(name));
        // Setting the list on the leaf limits its result to these columns, which the set operation
        // then pairs.
        op->setSelectList(list, false);
        return op;
    }
};

TEST_F(SetOperatorTest, UnionIntersectAndExceptWithAndWithoutAll) {
    struct Case {
        SetOperation operation;
        bool all;
        std::vector<std::string> expected;
    };
    // Over (K, S): the distinct union has 7 rows, and ALL keeps all 11 (6 + 5). The pair (2, b)
    // occurs twice in L and once in R. INTERSECT ALL therefore keeps it min(2, 1) = 1 time, as the
    // distinct INTERSECT does. EXCEPT ALL leaves 2 − 1 = 1 copy, while the distinct EXCEPT removes
    // it.
    const std::vector<Case> cases = {
        {SetOperation::Union, false, {"-|c", "1|a", "2|b", "2|x", "3|c", "4|d", "5|e"}},
        {SetOperation::Union, true, {"-|c", "-|c", "1|a", "2|b", "2|b", "2|b", "2|x", "3|c", "4|d", "4|d", "5|e"}},
        // NULLs of a set operation are not distinct from each other.
        {SetOperation::Intersect, false, {"-|c", "2|b", "4|d"}},
        {SetOperation::Intersect, true, {"-|c", "2|b", "4|d"}},
        {SetOperation::Except, false, {"1|a", "5|e"}},
        {SetOperation::Except, true, {"1|a", "2|b", "5|e"}},
    };
    for (const Case& c : cases) {
        // The fourth argument asks for distinct rows, hence !c.all. The fifth, corresponding, is
        // off here, so the columns pair by position.
        UnionOperator op(side("L", {"K", "S"}), side("R", {"K", "S"}), {}, !c.all, false, c.operation);
        run(op);
        EXPECT_EQ(sorted(rows(op)), c.expected) << static_cast<int>(c.operation) << (c.all ? " ALL" : "");
        EXPECT_EQ(fieldNames(op), (std::vector<std::string>{"K", "S"}));
    }
}

TEST_F(SetOperatorTest, CorrespondingPairsColumnsByName) {
    struct Case {
        std::vector<std::string> by;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{}, {"K", "S"}, {"-|c", "1|a", "2|b", "2|x", "3|c", "4|d", "5|e"}},
        {{"S"}, {"S"}, {"a", "b", "c", "d", "e", "x"}},
    };
    for (const Case& c : cases) {
        // The sides list the shared columns in different orders.
        UnionOperator op(side("L", {"V", "K", "S"}), side("R", {"S", "W", "K"}), c.by, true, true, SetOperation::Union);
        run(op);
        // With no BY list, both shared columns come out in the left side's order. With BY (S),
        // only S does, and its values from both sides are merged distinct.
        EXPECT_EQ(fieldNames(op), c.names);
        EXPECT_EQ(sorted(rows(op)), c.expected);
    }
}

TEST_F(SetOperatorTest, ColumnsThatDoNotPairAreRefused) {
    struct Case {
        std::vector<std::string> left;
        std::vector<std::string> right;
        std::vector<std::string> by;
        bool corresponding;
        int code;
        std::string text;
    };
    // Position pairing with two columns against one fails with 10338. CORRESPONDING with no shared
    // name fails with 10337. A BY list naming V and W, which neither side shares, fails with
    // 10339.
    const std::vector<Case> cases = {
        {{"K", "S"}, {"K"}, {}, false, 10338, "Error - different lists length. L1 = 2, L2 = 1"},
        {{"V"}, {"W"}, {}, true, 10337, "Empty field list, item count = 1"},
        {{"K", "V"}, {"K", "W"}, {"V", "W"}, true, 10339, "Empty field list, item count = 2"},
    };
    for (const Case& c : cases) {
        const Exception error = thrown([&] {
            UnionOperator(side("L", c.left), side("R", c.right), c.by, true, c.corresponding, SetOperation::Union);
        });
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.text(), c.text);
    }
    const Exception kind = thrown(
        [&] { UnionOperator(side("L", {"K"}), side("R", {"K"}), {}, true, false, static_cast<SetOperation>(7)); });
    EXPECT_EQ(kind.code(), 10336);
    EXPECT_EQ(kind.text(), "Invalid union type = 7");
}

class GroupByOperatorTest : public OperatorTest {
protected:
    GroupByOperatorTest() { fillMovies(); }

    // GROUP BY `group` over `input` with `list`, set as the statement does.
    static std::unique_ptr<GroupByOperator> grouped(std::unique_ptr<RelationalOperator> input,
                                                    std::vector<SelectListItem>& list,
                                                    std::vector<SelectListItem> group) {
        // The constructor checks the list against the group columns and throws on a mismatch.
        // Afterwards the same list becomes the result's columns.
        auto op = std::make_unique<GroupByOperator>(std::move(input), list, group);
        op->setSelectList(list, false);
        return op;
    }
};

TEST_F(GroupByOperatorTest, OneRowPerGroupWithItsAggregates) {
    // MIN and MAX compare text ignoring case: of "Heat" and "heat" the first read stays.
    auto list = items(column("Category"), computed("COUNT(*)", "N"), computed("MAX(Released)", "Latest"),
                      computed("MIN(Title)", "First"));
    auto op = grouped(leaf("Movies"), list, items(column("Category")));
    run(*op);
    EXPECT_EQ(fieldNames(*op), (std::vector<std::string>{"Category", "N", "Latest", "First"}));
    // The groups come out in Category order. Crime holds Heat (1995) and heat (2001), so its count
    // is 2 and its latest year is 2001.
    EXPECT_EQ(rows(*op), (std::vector<std::string>{"Comedy|1|1985|Brazil", "Crime|2|2001|Heat", "Drama|1|1985|Ran",
                                                   "Horror|1|1979|alien"}));
}

TEST_F(GroupByOperatorTest, HavingKeepsTheGroupsItHoldsFor) {
    auto list = items(column("Released"), computed("COUNT(*)", "N"));
    auto op = grouped(leaf("Movies"), list, items(column("Released")));
    op->filter().andWith(*condition("COUNT(*) > 1"));
    run(*op);
    // The Released values are 1995, 1979, 1985, 1985 and 2001, so only 1985 has more than one row.
    EXPECT_EQ(rows(*op), (std::vector<std::string>{"1985|2"}));
}

TEST_F(GroupByOperatorTest, EmptyAndNonEmptyInputsWithAndWithoutGroupBy) {
    struct Case {
        const char* where;  // applied to the leaf; empty: none
        bool groupBy;
        std::vector<std::string> expected;
    };
    // Without GROUP BY there is always exactly one row: over no input it is 0 with a NULL MAX.
    // With GROUP BY, no input gives no groups. Below 1990, 1985 counts 2 rows and 1979 counts 1.
    const std::vector<Case> cases = {
        {"", false, {"5|2001"}},
        {"Released > 1980", false, {"4|2001"}},
        {"Released > 3000", false, {"0|-"}},
        {"Released > 3000", true, {}},
        {"Released < 1990", true, {"1985|2|1985", "1979|1|1979"}},
    };
    for (const Case& c : cases) {
        auto input = leaf("Movies");
        // An empty where text adds no condition to the leaf.
        if (*c.where)
            input->filter().andWith(*condition(c.where));
        auto list = c.groupBy ? items(column("Released"), computed("COUNT(*)", "N"), computed("MAX(Released)", "M"))
                              : items(computed("COUNT(*)", "N"), computed("MAX(Released)", "M"));
        auto op = grouped(std::move(input), list, c.groupBy ? items(column("Released")) : items());
        // Naming Released in the second argument as well puts 1985 before 1979, the descending
        // order the expected rows show.
        op->setOrderBy(c.groupBy ? "Released" : "", c.groupBy ? "Released" : "", "");
        run(*op);
        EXPECT_EQ(rows(*op), c.expected) << c.where << (c.groupBy ? " GROUP BY" : "");
    }
}

TEST_F(GroupByOperatorTest, CountAloneWithoutGroupByIsTheRowCount) {
    for (const auto& [table, count] :
         std::vector<std::pair<std::string, std::string>>{{"Genres", "0"}, {"Movies", "5"}}) {
        auto list = items(computed("COUNT(*)", "N"), computed("COUNT(*) + 1", "M"));
        auto op = grouped(leaf(table), list, items());
        run(*op);
        // The expected row is the count followed by the count plus one, e.g. 5|6 for Movies and
        // 0|1 for the empty Genres.
        EXPECT_EQ(rows(*op), (std::vector<std::string>{count + "|" + std::to_string(std::stoi(count) + 1)})) << table;
    }
}

TEST_F(GroupByOperatorTest, TheSelectListMustFitTheGroups) {
    struct Case {
        std::vector<SelectListItem> list;
        std::vector<SelectListItem> group;
        int code;
        std::string text;
    };
    // The cases are: a group column Movies lacks (20245); a plain column outside the group
    // (10342); a list column Movies lacks (10341); an expression that is not an aggregate over a
    // column outside the group (20269).
    std::vector<Case> cases;
    cases.push_back({items(column("Category")), items(column("Genre")), 20245,
                     "Invalid field for GROUP BY. Table name = 'Movies', FieldName = 'Genre', i = 0, FieldExists = 0"});
    cases.push_back({items(column("Title")), items(column("Category")), 10342,
                     "Field is not included in GROUP BY list. Table name = 'Movies', Field name = 'Title', FieldNo = "
                     "1, Found field name = 'Title'"});
    cases.push_back(
        {items(column("Rating")), items(column("Category")), 10341, "Cannot find field Rating in table Movies"});
    cases.push_back({items(computed("UPPER(Title)", "Big")), items(column("Category")), 20269,
                     "Expression (Name=\"\", DisplayName=\"Big\") cannot be used with GROUP BY. Possibly expression "
                     "is not aggregate, but it uses fields not included into group fields"});
    for (Case& c : cases) {
        // Each check runs in the constructor, before any table is opened.
        const Exception error = thrown([&] { GroupByOperator(leaf("Movies"), c.list, c.group); });
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.text(), c.text);
    }
    // An expression over the group's columns is fine.
    auto list = items(computed("UPPER(Category)", "Big"), computed("COUNT(*)", "N"));
    auto op = grouped(leaf("Movies"), list, items(column("Category")));
    run(*op);
    EXPECT_EQ(rows(*op), (std::vector<std::string>{"COMEDY|1", "CRIME|2", "DRAMA|1", "HORROR|1"}));
}

TEST_F(GroupByOperatorTest, GroupingByAComputedColumnOfATableExpressionBelow) {
    // SELECT Released / 10 AS Decade, COUNT(*), SUM(Id) ... GROUP BY Decade: the table expression
    // computes Decade; Id, read only by an aggregate above, travels with its result unshown.
    auto list = items(computed("Released / 10", "Decade"), computed("COUNT(*)", "N"), computed("SUM(Id)", "Ids"));
    auto wrapper = std::make_unique<TableExprOperator>(leaf("Movies"));
    wrapper->setSelectList(list, false);
    // Setting the list on the table expression turned Decade into a plain column of its result, so
    // the group-by above refers to it as a column.
    EXPECT_FALSE(list[0].isExpression);
    auto op = grouped(std::move(wrapper), list, items(column("Decade")));
    op->setOrderBy("Decade", "", "");
    run(*op);
    EXPECT_EQ(fieldNames(*op), (std::vector<std::string>{"Decade", "N", "Ids"}));
    // The division is integral: 1979 gives 197 (alien, Id 2), the two 1985 rows give 198 (Ids 3 +
    // 4 = 7), 1995 gives 199 (Heat, Id 1), and 2001 gives 200 (heat, Id 5).
    EXPECT_EQ(rows(*op), (std::vector<std::string>{"197|1|2", "198|2|7", "199|1|1", "200|1|5"}));
}

}  // namespace
}  // namespace rk::test
