#include "sql/sql_subquery.h"

#include "engine/base/exception.h"

namespace rk {

SqlSubquery::SqlSubquery(std::unique_ptr<SqlUnion> query, int commandNo, int tokenNo)
    : m_query(std::move(query)), m_commandNo(commandNo), m_tokenNo(tokenNo) {}

void SqlSubquery::notRunnable() const {
    throw Exception(error::kStatementNotSupported, "SELECT subquery");
}

void SqlSubquery::bindOuter(OperatorBinding*, CursorBinding*) {
    notRunnable();
}
bool SqlSubquery::canApplyTo(OperatorBinding&, OperatorBinding*, CursorBinding*) {
    notRunnable();
}
bool SqlSubquery::correlated() const {
    notRunnable();
}
void SqlSubquery::evaluate() {
    notRunnable();
}
int32_t SqlSubquery::columnCount() const {
    notRunnable();
}
int64_t SqlSubquery::rowCount() const {
    notRunnable();
}
void SqlSubquery::forEachRow(int32_t, const std::function<bool(const Variant&)>&) const {
    notRunnable();
}
Variant SqlSubquery::rowValue(int32_t) const {
    notRunnable();
}
ColumnType SqlSubquery::columnType(int32_t) const {
    notRunnable();
}
int32_t SqlSubquery::columnSize(int32_t) const {
    notRunnable();
}

}  // namespace rk
