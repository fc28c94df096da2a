// Fuzz target for the SQL processor's parsing: runs arbitrary text as a script with a small
// parameter list, parsing every statement in turn, and checks what must hold for any input:
// failures are engine exceptions with a code and a message, and every SELECT parses into a
// structure the tree builder can walk (each node holds what its kind promises, every computed
// select-list item its expression, every TOP value its range).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/exception.h"
#include "sql/sql_processor.h"
#include "sql/sql_union.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkQuery(const rk::SqlUnion& query);

void checkExpression(const rk::Expression* expression) {
    if (expression) {
        check(expression->root() != nullptr);
    }
}

void checkReference(const rk::TableReference& reference) {
    using Kind = rk::TableReferenceKind;
    switch (reference.kind) {
        case Kind::Table:
            check(!reference.left && !reference.right && !reference.derived);
            break;
        case Kind::Join:
            check(reference.left && reference.right && !reference.derived);
            check(static_cast<int>(reference.joinKind) <= static_cast<int>(rk::JoinKind::Full));
            check(!(reference.onCondition && !reference.usingColumns.empty()));
            checkReference(*reference.left);
            checkReference(*reference.right);
            checkExpression(reference.onCondition.get());
            break;
        case Kind::Derived:
            check(reference.derived != nullptr);
            checkQuery(*reference.derived);
            break;
        default:
            check(false);
    }
}

void checkItem(const rk::SelectListItem& item) {
    check(item.isExpression == (item.expression != nullptr));
    check(!item.isDuplicate || (item.isExpression && !item.pseudonym.empty()));
    checkExpression(item.expression.get());
}

void checkSelect(const rk::SqlSelect& select) {
    check(select.selectAll() == select.selectList().empty());
    check(select.topRowCount() >= -1);
    check(select.topFirstRow() == -1 || (select.topFirstRow() >= 1 && select.topRowCount() >= 0));
    check(!select.from().empty());
    for (const rk::SelectListItem& item : select.selectList()) {
        checkItem(item);
    }
    for (const rk::TableReference& reference : select.from()) {
        checkReference(reference);
    }
    for (const rk::SelectListItem& item : select.groupBy()) {
        check(!item.isExpression && !item.qualifiedStar);
    }
    checkExpression(select.where());
    checkExpression(select.having());
    for (const rk::SortSpecification& sort : select.orderBy()) {
        // A column by number or by name (a quoted name may be empty), never both.
        check(!sort.columnNumber || sort.columnName.empty());
    }
}

void checkNode(const rk::QueryExprNode& node) {
    if (node.op == rk::SetOperator::Select) {
        check(node.select && !node.left && !node.right);
        checkSelect(*node.select);
        return;
    }
    check(!node.select && node.left && node.right);
    check(node.correspondingBy.empty() || node.corresponding);
    checkNode(*node.left);
    checkNode(*node.right);
}

void checkQuery(const rk::SqlUnion& query) {
    checkNode(query.root());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rk::SqlProcessor processor;
    rk::SQLParams& params = processor.params();
    params.addParam().name = "n";
    params.item(0).value.setAsInteger(3);
    params.addParam().name = "t";
    params.item(1).value.setAsString("\"other.rkdb\".movies");
    params.addParam().name = "b";
    params.item(2).value.setAsBoolean(true);
    processor.setSql(std::string(reinterpret_cast<const char*>(data), size));
    try {
        processor.startScript();
        while (processor.parseNextCommand()) {
            check(processor.currentCommand() != nullptr);
            if (const auto* query = dynamic_cast<const rk::SqlUnion*>(processor.currentCommand())) {
                checkQuery(*query);
                // A parsed SELECT statement leaves nothing behind in its statement.
                check(query->atEnd());
            }
        }
    } catch (const rk::Exception& error) {
        check(error.code() > 0 && !error.text().empty());
    }
    return 0;
}
