// SqlSelect: one SELECT of a query, SELECT ... FROM ... [WHERE] [GROUP BY] [HAVING] [ORDER BY].
//
// The clauses are read in this fixed order:
//   SELECT [ALL | DISTINCT] [TOP n [, m]] ( "*" | item { "," item } )
//   [INTO [MEMORY [IMMEDIATE]] [database "."] table]
//   FROM reference { "," reference }
//   [WHERE condition] [GROUP BY column { "," column }] [HAVING condition] [ORDER BY ...]
// item      := qualifier "." "*" | value [[AS] pseudonym]
// reference := primary { join }
// primary   := SELECT ... (a derived table) | [MEMORY] [file "."] table [alias] [PASSWORD "text"]
//            | "(" reference ")" [alias]
// join      := CROSS JOIN primary
//            | [NATURAL] [INNER | (LEFT | RIGHT | FULL) [OUTER]] JOIN primary
//              [ON condition | USING "(" names ")"]
// Plain columns of the select list lend their pseudonyms to WHERE, ON and HAVING (unless the list
// is "*"). A column repeated in the list becomes a computed column of its own, named "name_n" when
// it has no pseudonym.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sql/sql_cursor_command.h"
#include "sql/sql_structures.h"

namespace rk {

// Ownership and protocol as SqlCommand. After parse(): the select list is empty exactly when
// selectAll() is set; a TOP value is -1 when absent.
class SqlSelect : public SqlCursorCommand {
public:
    using SqlCursorCommand::SqlCursorCommand;
    ~SqlSelect() override;

    // Parses from the current token SELECT. Throws 30155 "Blank SQL command" for a statement
    // without tokens, 30156 when the token is no SELECT, and the errors of each clause:
    //   TOP: 30158 / 30159 "Integer expected" (row count / first row; a negative row count and a
    //   first row below 1 are refused too);
    //   select list: 30164 "Field list expected" (no first item), 30163 "Field name expected"
    //   (after ","), 30160 "Expression expected" (no value), 30162 "Field pseudonym expected";
    //   INTO: 30165 / 30166 "Table name expected";
    //   FROM: 30184 (missing FROM), 30180 / 30181 (a token that starts no reference), 30183 /
    //   30182 (a reference that cannot be read), 30179, 30178, the join errors 30167 - 30176;
    //   GROUP BY: 30185 and the field-list errors 10409 - 10412; ORDER BY: 30186 - 30191;
    //   30161 at an early end of the statement, and the expression layer's errors.
    void parse() override;

    // The operator tree of this SELECT (select_tree_builder.h); uses up the parse structures.
    std::unique_ptr<RelationalOperator> buildTree(const TreeBuild& build) override;

    bool selectAll() const { return m_selectAll; }
    bool distinct() const { return m_distinct; }
    int32_t topRowCount() const { return m_topRowCount; }
    int32_t topFirstRow() const { return m_topFirstRow; }
    const std::vector<SelectListItem>& selectList() const { return m_selectList; }
    std::vector<SelectListItem>& selectList() { return m_selectList; }
    const std::vector<TableReference>& from() const { return m_from; }
    std::vector<TableReference>& from() { return m_from; }
    Expression* where() const { return m_where.get(); }
    Expression* having() const { return m_having.get(); }
    const std::vector<SelectListItem>& groupBy() const { return m_groupBy; }

    // The query expression that reads this SELECT takes its INTO target and, for the last SELECT
    // of a set operation, its ORDER BY.
    IntoTarget& intoTarget() { return m_into; }
    std::vector<SortSpecification> takeOrderBy() {
        std::vector<SortSpecification> taken;
        taken.swap(m_orderBy);
        return taken;
    }

private:
    int32_t parseTopValue(const ErrorDef& error, int32_t minimum);
    void parseSelectList();
    void parseSelectItem();
    void markDuplicates();
    void parseInto();
    void parseFrom();
    // reference := primary { join }; `invalid` is thrown when no primary can be read here.
    TableReference parseReference(const ErrorDef& invalid);
    // A primary reference, or nothing (nothing read) when the current token starts none.
    std::optional<TableReference> parsePrimary();
    // A join word at the current token, or false.
    bool parseJoin(TableReference& reference);
    // The word after a join word: a reserved word (else `error`).
    void nextJoinWord(const ErrorDef& error);
    std::unique_ptr<Expression> parseCondition();

    bool m_selectAll = false;
    bool m_distinct = false;
    int32_t m_topRowCount = -1;
    int32_t m_topFirstRow = -1;
    std::vector<SelectListItem> m_selectList;
    std::vector<TableReference> m_from;
    std::unique_ptr<Expression> m_where;
    std::vector<SelectListItem> m_groupBy;
    std::unique_ptr<Expression> m_having;
};

}  // namespace rk
