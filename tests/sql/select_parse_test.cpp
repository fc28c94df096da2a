// Parsing SQL scripts: the structures a SELECT and a query expression parse into, the dispatch on
// a statement's first words, and every parse error with its code, text and position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/subquery_node.h"
#include "engine/expr/value_nodes.h"
#include "sql/sql_processor.h"
#include "sql/sql_subquery.h"
#include "sql/sql_union.h"
#include "support/thrown.h"

namespace rk {
namespace {

// --- A compact text of the parse structures ---

std::string describe(const ExprNode& node) {
    // Renders an expression tree in prefix form. A field prints its full name, a constant prints
    // its value in single quotes (or a bare NULL), and a subquery prints a fixed placeholder. Any
    // other node prints its operator name followed by its children in parentheses, recursively.
    // For example, yr + 1 becomes +(yr, '1').
    if (const auto* field = dynamic_cast<const FieldNode*>(&node)) {
        return field->fullName();
    }
    if (const auto* constant = dynamic_cast<const ConstantNode*>(&node)) {
        // Every non-null constant is quoted whatever its type, so the integer literal 1 shows as
        // '1' in the expected summaries. A null value is the only unquoted constant.
        return constant->value().isNull() ? "NULL" : "'" + constant->value().asString() + "'";
    }
    // The subquery's own query is not expanded here; the subquery test reads it through the node
    // instead.
    if (dynamic_cast<const SubqueryNode*>(&node)) {
        return "(subquery)";
    }
    // IN is written out here rather than taken from operatorDisplayName, so expected texts such as
    // IN(t.yr, (subquery)) do not depend on that function's wording for it.
    std::string text(node.op() == ExprOperator::In ? "IN" : operatorDisplayName(node.op()));
    // A node with no children prints only its operator text, with no empty parentheses after it.
    if (node.childCount() == 0) {
        return text;
    }
    text += "(";
    for (int i = 0; i < node.childCount(); ++i) {
        // A comma and space go before every child except the first, giving "=(a.x, b.x)".
        text += (i ? ", " : "") + describe(node.child(i));
    }
    return text + ")";
}

// Returns "-" both for a missing expression and for one without a root. The catalogue test expects
// "-" for statements that have no WHERE.
std::string describe(const Expression* expression) {
    return expression && expression->root() ? describe(*expression->root()) : "-";
}

// A repeated column is marked "dup " and shows its column name even when flagged as an expression,
// because the expression branch is skipped for duplicates. The generated pseudonym then follows
// AS; for example, the second "title" of a list shows as "dup title AS title_2".
std::string describe(const SelectListItem& item) {
    std::string text = item.isDuplicate ? "dup " : "";
    text += item.qualifier.empty() ? "" : item.qualifier + ".";
    if (item.qualifiedStar) {
        text += "*";
    } else if (item.isExpression && !item.isDuplicate) {
        text += describe(item.expression.get());
    } else {
        text += item.columnName;
    }
    return item.pseudonym.empty() ? text : text + " AS " + item.pseudonym;
}

// Declared ahead because describing a derived table needs the query-expression overload, which
// itself reaches SqlSelect and then table references again.
std::string describe(const QueryExprNode& node);

std::string describe(const TableReference& reference) {
    std::string text;
    // Each kind builds its own text; the alias and password common to all kinds are appended after
    // the switch.
    switch (reference.kind) {
        case TableReferenceKind::Table:
            // A memory table is prefixed MEMORY, and a database file is put in square brackets
            // before a dot, e.g. "[other.rkdb].movies".
            text = (reference.inMemory ? "MEMORY " : "") +
                   (reference.databaseFile.empty() ? "" : "[" + reference.databaseFile + "].") + reference.tableName;
            break;
        case TableReferenceKind::Derived:
            // A derived table shows its whole query expression inside parentheses, so a UNION
            // inside FROM appears as "({... UNION ...})".
            text = "(" + describe(reference.derived->root()) + ")";
            break;
        case TableReferenceKind::Join: {
            // Indexed by the integer value of joinKind, so the entries must stay in the order of
            // that enum's enumerators.
            static const char* const kKinds[] = {"CROSS", "INNER", "LEFT", "RIGHT", "FULL"};
            // Both sides are rendered recursively and the join is wrapped in parentheses, so
            // left-nested joins show as "((a CROSS b) NATURAL INNER c)".
            text = "(" + describe(*reference.left) + (reference.natural ? " NATURAL " : " ") +
                   kKinds[static_cast<int>(reference.joinKind)] + " " + describe(*reference.right);
            // ON and USING are checked independently, and each is printed when present.
            if (reference.onCondition) {
                text += " ON " + describe(reference.onCondition.get());
            }
            if (!reference.usingColumns.empty()) {
                // USING columns are listed separated by spaces, without the parentheses of the SQL
                // text: "USING x y".
                text += " USING";
                for (const std::string& column : reference.usingColumns) {
                    text += " " + column;
                }
            }
            text += ")";
            break;
        }
    }
    // The alias comes after the closing parenthesis of a join or derived table, as in "(b INNER c
    // ON =(b.x, c.x)) bc".
    if (!reference.alias.empty()) {
        text += " " + reference.alias;
    }
    // The password is printed as parsed, without quotes.
    if (!reference.password.empty()) {
        text += " PASSWORD " + reference.password;
    }
    return text;
}

// Returns an empty string for an empty list, so callers can append it unconditionally. Otherwise "
// ORDER " precedes the first key and ", " precedes each later one.
std::string describe(const std::vector<SortSpecification>& orderBy) {
    std::string text;
    for (const SortSpecification& sort : orderBy) {
        text += text.empty() ? " ORDER " : ", ";
        text += sort.qualifier.empty() ? "" : sort.qualifier + ".";
        // A column number, when set, wins over the name and prints as "#n". A parameter sort key
        // whose value is 7 therefore shows as "#7".
        text += sort.columnNumber ? "#" + std::to_string(*sort.columnNumber) : sort.columnName;
        text += sort.descending ? " DESC" : "";
    }
    return text;
}

// A target that was not given contributes nothing. A given one starts with its own leading space.
std::string describe(const IntoTarget& into) {
    if (!into.given) {
        return "";
    }
    // Unlike table references, the database is not bracketed here, so "backup.rkdb".saved prints
    // as "backup.rkdb.saved".
    return std::string(" INTO ") + (into.inMemory ? "MEMORY " : "") + (into.immediate ? "IMMEDIATE " : "") +
           (into.database.empty() ? "" : into.database + ".") + into.table;
}

// Lays the clauses out in SQL order: DISTINCT, TOP, star or list, INTO, FROM, WHERE, GROUP BY,
// HAVING and ORDER BY.
std::string describe(const SqlSelect& select) {
    std::string text = "SELECT";
    text += select.distinct() ? " DISTINCT" : "";
    // A negative row count means no TOP clause; the catalogue test expects -1 then. The first-row
    // part appears only when it too is non-negative, giving "TOP 10,5".
    if (select.topRowCount() >= 0) {
        text += " TOP " + std::to_string(select.topRowCount());
        text += select.topFirstRow() >= 0 ? "," + std::to_string(select.topFirstRow()) : "";
    }
    // A bare star is a flag rather than a list item; a qualified star such as d.* is a list item
    // instead.
    if (select.selectAll()) {
        text += " *";
    }
    for (size_t i = 0; i < select.selectList().size(); ++i) {
        text += (i ? ", " : " ") + describe(select.selectList()[i]);
    }
    // The SELECT's own INTO is printed here. The SqlUnion overload prints the query's INTO again
    // at the end, which is why INTO cases expect the target twice.
    text += describe(select.into()) + " FROM";
    for (size_t i = 0; i < select.from().size(); ++i) {
        text += (i ? ", " : " ") + describe(select.from()[i]);
    }
    if (select.where()) {
        text += " WHERE " + describe(select.where());
    }
    // GROUP precedes only the first grouping column; later ones follow after a comma.
    for (size_t i = 0; i < select.groupBy().size(); ++i) {
        text += (i ? ", " : " GROUP ") + describe(select.groupBy()[i]);
    }
    if (select.having()) {
        text += " HAVING " + describe(select.having());
    }
    return text + describe(select.orderBy());
}

// Leaf nodes hold a SELECT. Inner nodes are binary set operations, shown in braces so precedence
// and grouping stay visible: "{left OP [ALL] [CORRESPONDING cols] right}".
std::string describe(const QueryExprNode& node) {
    if (node.op == SetOperator::Select) {
        return describe(*node.select);
    }
    // Indexed by the SetOperator's integer value, so the entries must keep the enumerators' order.
    // Select never reaches this line because it returns above.
    static const char* const kOperators[] = {"", "UNION", "EXCEPT", "INTERSECT"};
    std::string text = "{" + describe(*node.left) + " " + kOperators[static_cast<int>(node.op)];
    text += node.all ? " ALL" : "";
    text += node.corresponding ? " CORRESPONDING" : "";
    for (const std::string& column : node.correspondingBy) {
        text += " " + column;
    }
    return text + " " + describe(*node.right) + "}";
}

// The ORDER BY and INTO of the whole query expression follow its tree, outside the outer braces.
std::string describe(const SqlUnion& query) {
    return describe(query.root()) + describe(query.orderBy()) + describe(query.into());
}

// Parses `sql` as a script; the last statement must be a query expression.
const SqlUnion& parsed(SqlProcessor& processor, const std::string& sql) {
    // parseScript parses every statement, and currentCommand then gives the last one. A plain
    // SELECT also comes out as a SqlUnion whose root has op Select. The result is reached through
    // the processor, so the processor must stay alive while the reference is used.
    processor.setSql(sql);
    processor.parseScript();
    const auto* query = dynamic_cast<const SqlUnion*>(processor.currentCommand());
    // A last statement of any other class is a test mistake, not a parse error, so it raises
    // std::logic_error rather than the engine's Exception.
    if (!query) {
        throw std::logic_error("not a query expression: " + sql);
    }
    return *query;
}

// Each call uses a fresh processor with two parameters. Parameter 0 is n = 7, used by TOP :n and
// ORDER BY :n. Parameter 1 is file, a quoted database file followed by a table name, used by FROM
// :file. The item indices follow the order of the addParam calls.
std::string summary(const std::string& sql) {
    SqlProcessor processor;
    processor.params().addParam().name = "n";
    processor.params().item(0).value.setAsInteger(7);
    processor.params().addParam().name = "file";
    processor.params().item(1).value.setAsString("\"other.rkdb\".movies");
    // Only the engine's Exception is caught, and its message becomes the summary, so a case that
    // fails to parse shows its error text in the comparison. A std::logic_error from parsed still
    // escapes.
    try {
        return describe(parsed(processor, sql));
    } catch (const Exception& error) {
        return error.message();
    }
}

TEST(SelectParseTest, ParsesEveryClauseIntoItsStructure) {
    const struct {
        const char* sql;
        const char* summary;
    } cases[] = {
        // Select lists: pseudonyms with and without AS, qualified stars, computed items, repeats.
        {"select * from details", "SELECT * FROM details"},
        {"select title, d.yr AS y, [rating] r, 'x' \"quoted\" from details d",
         "SELECT title, d.yr AS y, rating AS r, 'x' AS quoted FROM details d"},
        {"select d.*, count(*) as n from details d", "SELECT d.*, COUNT(*) AS n FROM details d"},
        {"select title, title, TITLE, title_1 from details",
         "SELECT title, dup title AS title_2, dup TITLE AS TITLE_3, title_1 FROM details"},
        {"select t.a, a, t.a x, t.a from t", "SELECT t.a, a, dup t.a AS x, dup t.a AS a_1 FROM t"},
        {"select yr + 1 as nxt from details", "SELECT +(yr, '1') AS nxt FROM details"},
        // ALL, DISTINCT and TOP with literals or parameters.
        {"select distinct top 10, 5 * from details", "SELECT DISTINCT TOP 10,5 * FROM details"},
        {"select all top :n title from details", "SELECT TOP 7 title FROM details"},
        // INTO targets.
        {"select * into memory immediate copy from details",
         "SELECT * INTO MEMORY IMMEDIATE copy FROM details INTO MEMORY IMMEDIATE copy"},
        {"select * into \"backup.rkdb\".saved from details",
         "SELECT * INTO backup.rkdb.saved FROM details INTO backup.rkdb.saved"},
        // Table references: files, memory, parameters, passwords, derived tables, parentheses.
        {"select * from \"other.rkdb\".movies m password 'secret', memory temp",
         "SELECT * FROM [other.rkdb].movies m PASSWORD secret, MEMORY temp"},
        {"select * from :file as f", "SELECT * FROM [other.rkdb].movies f"},
        {"select * from (select a from t union select a from u) x",
         "SELECT * FROM ({SELECT a FROM t UNION SELECT a FROM u}) x"},
        {"select * from (t) a, ((u)) b", "SELECT * FROM t a, u b"},
        // Joins of every form; a plain JOIN is inner, joins nest to the left.
        {"select * from a cross join b natural join c", "SELECT * FROM ((a CROSS b) NATURAL INNER c)"},
        {"select * from a inner join b on a.x = b.x left outer join c using (x, y)",
         "SELECT * FROM ((a INNER b ON =(a.x, b.x)) LEFT c USING x y)"},
        {"select * from a right join b on a.x = b.x full outer join c on c.y = b.y natural left join d",
         "SELECT * FROM (((a RIGHT b ON =(a.x, b.x)) FULL c ON =(c.y, b.y)) NATURAL LEFT d)"},
        {"select * from a join (b join c on b.x = c.x) bc on a.x = bc.x",
         "SELECT * FROM (a INNER (b INNER c ON =(b.x, c.x)) bc ON =(a.x, bc.x))"},
        // WHERE, GROUP BY, HAVING; plain-column pseudonyms stand for their columns in conditions.
        {"select category c, count(*) n from details where c = 'x' group by category having count(*) > 1",
         "SELECT category AS c, COUNT(*) AS n FROM details WHERE =(category, 'x') GROUP category HAVING >(COUNT(*), "
         "'1')"},
        {"select * from details t where t.yr in (select yr from best)",
         "SELECT * FROM details t WHERE IN(t.yr, (subquery))"},
        // Date-part words (reserved for EXTRACT) name columns where no operand starts with them.
        {"select year, d.month from details d where year > 1990 and extract(year from d.day) = 2 order by year, "
         "d.month desc",
         "SELECT year, d.month FROM details d WHERE AND(>(year, '1990'), =(unknown(d.day), '2')) ORDER year, d.month "
         "DESC"},
        // ORDER BY by name, qualifier and name, number, parameter, with directions.
        {"select * from details d order by title, d.yr desc, 2 asc, :n",
         "SELECT * FROM details d ORDER title, d.yr DESC, #2, #7"},
        // Set operators: precedence, ALL, CORRESPONDING [BY], parentheses, ORDER BY of the whole.
        {"select a from t union all select a from u intersect select a from v except select a from w",
         "{{SELECT a FROM t UNION ALL {SELECT a FROM u INTERSECT SELECT a FROM v}} EXCEPT SELECT a FROM w}"},
        {"select * from t minus corresponding by (a, b) select * from u",
         "{SELECT * FROM t EXCEPT CORRESPONDING a b SELECT * FROM u}"},
        {"(select a from t) union corresponding (select a from u) order by 1",
         "{SELECT a FROM t UNION CORRESPONDING SELECT a FROM u} ORDER #1"},
        {"select a from t union select a from u order by a desc",
         "{SELECT a FROM t UNION SELECT a FROM u} ORDER a DESC"},
        {"select a from t intersect (select a from u union select a from v)",
         "{SELECT a FROM t INTERSECT {SELECT a FROM u UNION SELECT a FROM v}}"},
    };
    // The SQL is streamed after the check so that a failure names the case it came from.
    for (const auto& c : cases) {
        EXPECT_EQ(summary(c.sql), c.summary) << c.sql;
    }
}

// The catalogue's own queries: what the tree builder needs to make a live table of each.
TEST(SelectParseTest, CatalogueQueriesGiveOneTableWithTheirFilterAndOrder) {
    // One processor serves all cases; each parsed call replaces its text with setSql. The
    // parameter theCat = "Drama" reaches the WHERE tree as the constant 'Drama'.
    SqlProcessor processor;
    processor.params().addParam().name = "theCat";
    processor.params().item(0).value.setAsString("Drama");
    const struct {
        const char* sql;
        const char* where;
        const char* orderBy;
    } cases[] = {
        {"select * from details", "-", ""},
        {"select * from details ORDER BY title", "-", " ORDER title"},
        {"select * from details WHERE Marked = True", "=(Marked, 'True')", ""},
        {"select * from details WHERE Category=:theCat ORDER BY title", "=(Category, 'Drama')", " ORDER title"},
    };
    for (const auto& c : cases) {
        const SqlUnion& query = parsed(processor, c.sql);
        // ASSERT stops the case before the select pointer is dereferenced for a root that is a set
        // operation.
        ASSERT_EQ(query.root().op, SetOperator::Select) << c.sql;
        const SqlSelect& select = *query.root().select;
        EXPECT_TRUE(select.selectAll()) << c.sql;
        EXPECT_FALSE(select.distinct());
        // -1 is the row count of a SELECT without TOP.
        EXPECT_EQ(select.topRowCount(), -1);
        EXPECT_FALSE(query.into().given);
        // Checked with ASSERT so that from()[0] below is never read on an empty FROM list.
        ASSERT_EQ(select.from().size(), 1u);
        EXPECT_EQ(select.from()[0].kind, TableReferenceKind::Table);
        EXPECT_EQ(select.from()[0].tableName, "details");
        EXPECT_TRUE(select.from()[0].databaseFile.empty());
        EXPECT_FALSE(select.having());
        EXPECT_TRUE(select.groupBy().empty());
        // "-" is what describe gives for an absent WHERE, and an empty string is what it gives for
        // an empty ORDER BY.
        EXPECT_EQ(describe(select.where()), c.where) << c.sql;
        EXPECT_EQ(describe(select.orderBy()), c.orderBy) << c.sql;
    }
}

TEST(SelectParseTest, ScriptsParseStatementByStatementKeepingTheLast) {
    // The semicolons inside the block comment and after the line comment do not split statements,
    // so the script holds exactly two. startScript is called before stepping with
    // parseNextCommand.
    SqlProcessor processor;
    processor.setSql("select 1 from details; select * from t2 /* ; */ -- ;\n");
    processor.startScript();
    ASSERT_TRUE(processor.parseNextCommand());
    EXPECT_EQ(describe(dynamic_cast<const SqlUnion&>(*processor.currentCommand())), "SELECT '1' FROM details");
    ASSERT_TRUE(processor.parseNextCommand());
    EXPECT_EQ(describe(dynamic_cast<const SqlUnion&>(*processor.currentCommand())), "SELECT * FROM t2");
    // The third step finds no statement and returns false, while currentKind keeps the kind of the
    // last statement parsed.
    EXPECT_FALSE(processor.parseNextCommand());
    EXPECT_EQ(processor.currentKind(), StatementKind::Select);
}

TEST(SelectParseTest, SubqueriesRememberWhereTheyStartAndCannotRunYet) {
    SqlProcessor processor;
    const SqlUnion& query = parsed(processor, "select * from t where a = (select max(a) from u)");
    // The WHERE root is the "=" node; child 1 is its right operand, the parenthesised subquery.
    const auto& subquery = dynamic_cast<const SubqueryNode&>(query.root().select->where()->root()->child(1)).subquery();
    const auto& parsedSubquery = dynamic_cast<const SqlSubquery&>(subquery);
    EXPECT_EQ(describe(parsedSubquery.query()), "SELECT MAX(a) FROM u");
    // The subquery records which statement of the script it came from (0 for the only statement)
    // and the token where it starts. Counting from zero, "select * from t where a = (" are tokens
    // 0 to 7, so 8 is the subquery's own SELECT.
    EXPECT_EQ(parsedSubquery.commandNo(), 0);
    EXPECT_EQ(parsedSubquery.tokenNo(), 8);
    // Only a const reference is reachable here and evaluate is non-const, hence the const_cast.
    // Evaluating raises 30644, the same code used for unsupported statements.
    const Exception error = test::thrown([&] { const_cast<SqlSubquery&>(parsedSubquery).evaluate(); });
    EXPECT_EQ(error.code(), 30644);
    EXPECT_EQ(error.text(), "SQL statement SELECT subquery is not supported");
}

// A statement of one table name, as the data-changing statements write theirs.
class TableNameStatement : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    // parse reads a single table name, with its optional MEMORY, file, alias and password, through
    // the shared parseTableName.
    void parse() override { name = parseTableName(); }
    // Nothing runs; the class exists only to drive the parsing.
    void execute(bool, bool&) override {}
    // Holds the parsed parts, which the test compares field by field.
    TableName name;
};

TEST(SelectParseTest, TableNamesOfStatementsTakeFilesMemoryAliasesAndPasswords) {
    SQLParams params;
    params.addParam().name = "file";
    // The file parameter holds a quoted file and a table name. Used as a table it splits into
    // database and table; used after PASSWORD it is taken whole as the password string, as the
    // last case expects.
    params.item(0).value.setAsString("\"other.rkdb\".movies");
    const struct {
        const char* sql;
        const char* database;
        const char* table;
        const char* alias;
        const char* password;
        bool inMemory;
    } cases[] = {
        {"movies", "", "movies", "", "", false},
        {"memory [my movies] m password 'pw'", "", "my movies", "m", "pw", true},
        {"\"other.rkdb\".movies as `m`", "other.rkdb", "movies", "m", "", false},
        {":file password :file", "other.rkdb", "movies", "", "\"other.rkdb\".movies", false},
    };
    for (const auto& c : cases) {
        // The lexer resolves parameter names through the given list. nextCommand must succeed
        // before a statement can parse from it.
        Lexer lexer(c.sql, &params);
        ASSERT_TRUE(lexer.nextCommand());
        TableNameStatement statement(lexer, {});
        statement.parse();
        EXPECT_EQ(statement.name.database, c.database) << c.sql;
        EXPECT_EQ(statement.name.table, c.table) << c.sql;
        EXPECT_EQ(statement.name.alias, c.alias) << c.sql;
        EXPECT_EQ(statement.name.password, c.password) << c.sql;
        EXPECT_EQ(statement.name.inMemory, c.inMemory) << c.sql;
        // atEnd confirms the table name, alias and password consumed the whole text and left no
        // tokens behind.
        EXPECT_TRUE(statement.atEnd()) << c.sql;
    }
    const struct {
        const char* sql;
        int code;
        const char* text;
    } errors[] = {
        {", x", 30230, "Table name expected, but ',' found at line 1, column 1"},
        {"where", 30230, "Table name expected, but 'where' found at line 1, column 1"},
        {"memory (x)", 30231, "Table name expected, but '(' found at line 1, column 8"},
        {"memory", 30161, "Unexpected end of SQL command found at line 1, column 1"},
        {"t password x", 30238,
         "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 12"},
        {"t as where", 30177, "Field pseudonym expected, but 'where' found at line 1, column 6"},
    };
    // Columns count from 1 at the token's first character; in "t password x" the x sits at column
    // 12.
    for (const auto& c : errors) {
        Lexer lexer(c.sql, &params);
        ASSERT_TRUE(lexer.nextCommand());
        TableNameStatement statement(lexer, {});
        // test::thrown runs the call and hands back the Exception it raised, so both the code and
        // the formatted text can be checked.
        const Exception error = test::thrown([&] { statement.parse(); });
        EXPECT_EQ(error.code(), c.code) << c.sql;
        EXPECT_EQ(error.text(), c.text) << c.sql;
    }
}

TEST(SelectParseTest, SelectAloneRefusesBlankStatementsAndOtherWords) {
    Lexer blank("", nullptr);
    // A lexer over empty text gets its command from addCommand rather than nextCommand. Parsing
    // that empty command as a SELECT raises 30155.
    blank.addCommand();
    SqlSelect empty(blank, {});
    EXPECT_EQ(test::errorCodeOf([&] { empty.parse(); }), 30155);

    Lexer other("update t", nullptr);
    ASSERT_TRUE(other.nextCommand());
    SqlSelect update(other, {});
    // A SqlSelect given a statement that starts with another word refuses it with 30156. The
    // processor's dispatch uses 30153 and 30154 for unknown first words instead.
    const Exception error = test::thrown([&] { update.parse(); });
    EXPECT_EQ(error.code(), 30156);
    EXPECT_EQ(error.text(), "SQL token expected, but 'update' found at line 1, column 1");
}

TEST(SelectParseTest, NestingIsLimited) {
    // Concatenates text the given number of times; zero times gives an empty string.
    const auto repeated = [](const std::string& text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i) {
            result += text;
        }
        return result;
    };
    // One level past the limit, so each of the four forms below goes just over it.
    const int deep = SqlCommand::kMaxQueryNesting + 1;
    // The four texts nest parenthesised table references, parenthesised query expressions, derived
    // tables and IN subqueries, and each must raise 30626.
    const std::string texts[] = {
        "select * from " + repeated("(", deep) + "t" + repeated(")", deep),
        repeated("(", deep) + "select a from t" + repeated(")", deep),
        "select * from " + repeated("(select * from ", deep) + "t" + repeated(")", deep),
        "select a from t where a in " + repeated("(select a from t where a in ", deep) + "(1)" + repeated(")", deep),
    };
    for (const std::string& sql : texts) {
        // A fresh processor per text keeps one failed parse from affecting the next.
        SqlProcessor processor;
        processor.setSql(sql);
        EXPECT_EQ(test::errorCodeOf([&] { processor.parseScript(); }), 30626) << sql;
    }
    SqlProcessor processor;
    // Eight nested derived tables stay within the limit and must parse without an error.
    processor.setSql("select * from " + repeated("(select * from ", 8) + "t" + repeated(")", 8));
    EXPECT_NO_THROW(processor.parseScript());
}

// Statements this build has no class for yet are told by their first words and refused by name.
TEST(SelectParseTest, StatementsAreToldByTheirFirstWords) {
    const struct {
        const char* sql;
        StatementKind kind;
    } cases[] = {
        {"insert into t values (1)", StatementKind::Insert},
        {"UPDATE t set a = 1", StatementKind::Update},
        {"delete from t", StatementKind::Delete},
        {"create table t (a integer)", StatementKind::CreateTable},
        {"create unique index i on t (a)", StatementKind::CreateIndex},
        {"create index i on t (a)", StatementKind::CreateIndex},
        {"drop table t", StatementKind::DropTable},
        {"drop index t.i", StatementKind::DropIndex},
        {"alter table t add b integer", StatementKind::AlterTable},
        {"rename table t to u", StatementKind::RenameTable},
        {"rename t to u", StatementKind::RenameTable},
        {"truncate table t", StatementKind::TruncateTable},
        {"start transaction", StatementKind::StartTransaction},
        {"commit", StatementKind::Commit},
        {"rollback", StatementKind::Rollback},
    };
    for (const auto& c : cases) {
        SqlProcessor processor;
        // The statement under test follows a valid SELECT, so it is dispatched as the second
        // statement of a script.
        processor.setSql(std::string("select a from t; ") + c.sql);
        // When statementFactory yields a class for the kind, that class parses the statement. The
        // only check is that the script was not refused as unsupported.
        if (statementFactory(c.kind)) {
            // A class of its own parses it (and is tested with it); the dispatch reached it.
            EXPECT_NE(test::errorCodeOf([&] { processor.parseScript(); }), 30644) << c.sql;
            continue;
        }
        // Without a class, parsing is refused with 30644, and the message names the statement
        // through statementName.
        const Exception error = test::thrown([&] { processor.parseScript(); });
        EXPECT_EQ(error.code(), 30644) << c.sql;
        EXPECT_EQ(error.text(), "SQL statement " + std::string(statementName(c.kind)) + " is not supported") << c.sql;
    }
}

// Every parse error of the processor and the SELECT grammar: code and formatted text (which holds
// the line and column).
TEST(SelectParseTest, BadTextsRaiseTheirErrorAtTheirToken) {
    const struct {
        const char* sql;
        int code;
        const char* text;
    } cases[] = {
        // The script and its statements' first words.
        {"  ;  ", 30145, "Blank SQL command"},
        {"create", 30148, "Unexpected end of SQL command found at line 1, column 1"},
        {"create view v", 30147, "Object type keyword expected, but 'view' found at line 1, column 8"},
        {"create x", 30147, "Object type keyword expected, but 'x' found at line 1, column 8"},
        {"drop", 30150, "Unexpected end of SQL command found at line 1, column 1"},
        {"drop view v", 30149, "Object type keyword expected, but 'view' found at line 1, column 6"},
        {"alter", 30152, "Unexpected end of SQL command found at line 1, column 1"},
        {"alter index i", 30151, "Object type keyword expected, but 'index' found at line 1, column 7"},
        {"rename", 30353, "Unexpected end of SQL command found at line 1, column 1"},
        {"where a = 1", 30153, "SQL token expected, but 'where' found at line 1, column 1"},
        {"selct * from t", 30154, "SQL token expected, but 'selct' found at line 1, column 1"},
        {"select * from details extra more", 20260,
         "End of SQL command expected, but 'more' found at line 1, column 29"},
        {"select a from t;\nselect a from t )", 30060, "Unexpected symbol ')' found at line 2, column 17"},
        // Query expressions.
        {"select a from t union where", 30194, "Token 'SELECT' expected, but 'where' found at line 1, column 23"},
        {"select a from t union corresponding by a select a from u", 30193,
         "Token '(' expected, but 'a' found at line 1, column 40"},
        {"select a into x from t union select a from u", 20272,
         "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
         "instead"},
        {"select a from t union select a into x from u", 20272,
         "UNION subselect cannot contain INTO caluse. Use SELECT * INTO table FROM (select ... union select ...) "
         "instead"},
        // SELECT, clause by clause.
        {"(update)", 30194, "Token 'SELECT' expected, but 'update' found at line 1, column 2"},
        {"select", 30161, "Unexpected end of SQL command found at line 1, column 1"},
        {"select top x * from t", 30158, "Integer expected, but 'x' found at line 1, column 12"},
        {"select top 99999999999 * from t", 30158, "Integer expected, but '99999999999' found at line 1, column 12"},
        {"select top 5, 0 * from t", 30159, "Integer expected, but '0' found at line 1, column 15"},
        {"select top 5, y * from t", 30159, "Integer expected, but 'y' found at line 1, column 15"},
        {"select from t", 30160, "Expression expected, but 'from' found at line 1, column 8"},
        {"select a as from t", 30162, "Field pseudonym expected, but 'from' found at line 1, column 13"},
        {"select a, , b from t", 30163, "Field name expected, but ',' found at line 1, column 11"},
        {"select , a from t", 30164, "Field list expected, but ',' found at line 1, column 8"},
        {"select a into , from t", 30165, "Table name expected, but ',' found at line 1, column 15"},
        {"select a into where from t", 30165, "Table name expected, but 'where' found at line 1, column 15"},
        {"select a into db.( from t)", 30166, "Table name expected, but '(' found at line 1, column 18"},
        {"select a b c", 30184, "Token 'FROM' expected, but 'c' found at line 1, column 12"},
        {"select a from , t", 30180, "Table name expected, but ',' found at line 1, column 15"},
        {"select a from t, ,", 30181, "Table name expected, but ',' found at line 1, column 18"},
        {"select a from t, where", 30182, "Table name expected, but 'where' found at line 1, column 18"},
        {"select a from where", 30183, "Table name expected, but 'where' found at line 1, column 15"},
        {"select a from t group a", 30185, "Token 'BY' expected, but 'a' found at line 1, column 23"},
        {"select a from t order a", 30188, "Token 'BY' expected, but 'a' found at line 1, column 23"},
        {"select a from t order by (a)", 30187, "Field name expected, but '(' found at line 1, column 26"},
        {"select a from t order by where", 30191,
         "Sort specification expected, but 'where' found at line 1, column 26"},
        {"select a from t order by a, where", 30190,
         "Sort specification expected, but 'where' found at line 1, column 29"},
        {"select a from t order by a, (b)", 30189, "Unexpected token '(' found at line 1, column 29"},
        {"select a from t order by t.(a)", 30186, "Unexpected token '(' found at line 1, column 28"},
        {"select a from t order by 99999999999999999999", 30191,
         "Sort specification expected, but '99999999999999999999' found at line 1, column 26"},
        // Table references and joins.
        {"select a from t join u using a", 30167, "Token '(' expected, but 'a' found at line 1, column 30"},
        {"select a from t cross u", 30168, "Unexpected token 'u' found at line 1, column 23"},
        {"select a from t natural u", 30169, "Unexpected token 'u' found at line 1, column 25"},
        {"select a from t inner u", 30170, "Unexpected token 'u' found at line 1, column 23"},
        {"select a from t left u", 30171, "Unexpected token 'u' found at line 1, column 22"},
        {"select a from t right u", 30172, "Unexpected token 'u' found at line 1, column 23"},
        {"select a from t full u", 30173, "Unexpected token 'u' found at line 1, column 22"},
        {"select a from t left outer u", 30174, "Unexpected token 'u' found at line 1, column 28"},
        {"select a from t left where", 30175, "Token 'JOIN' expected, but 'where' found at line 1, column 22"},
        {"select a from t join where", 30176, "Table name expected, but 'where' found at line 1, column 22"},
        {"select a from t join ,", 30176, "Table name expected, but ',' found at line 1, column 22"},
        {"select a from t as where", 30177, "Field pseudonym expected, but 'where' found at line 1, column 20"},
        {"select a from t password x", 30178,
         "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 26"},
        {"select a from (where)", 30179, "Field name expected, but 'where' found at line 1, column 16"},
        // The shared list parsers behind USING, CORRESPONDING BY and GROUP BY.
        {"select a from t join u using (,)", 10408,
         "Field name expected, but expression ',...' found at line 1, column 31"},
        {"select a from t join u using (a, where)", 10407,
         "Field name expected, but expression 'where...' found at line 1, column 34"},
        {"select a from t join u using (a, 1)", 10406, "Unexpected token '1' found at line 1, column 34"},
        {"select a from t join u using (a b)", 10406, "Unexpected token 'b' found at line 1, column 33"},
        {"select a from t group by where", 10409,
         "Field name expected, but expression 'where...' found at line 1, column 26"},
        {"select a from t group by a, 1", 10410, "Unexpected token '1' found at line 1, column 29"},
        {"select a from t group by upper(a)", 10411,
         "Field name expected, but expression 'upper...' found at line 1, column 26"},
        {"select a from t group by a, where", 10412,
         "Field name expected, but expression 'where...' found at line 1, column 29"},
    };
    for (const auto& c : cases) {
        SqlProcessor processor;
        processor.setSql(c.sql);
        const Exception error = test::thrown([&] { processor.parseScript(); });
        EXPECT_EQ(error.code(), c.code) << c.sql << ": " << error.text();
        EXPECT_EQ(error.text(), c.text) << c.sql;
    }
}

}  // namespace
}  // namespace rk
