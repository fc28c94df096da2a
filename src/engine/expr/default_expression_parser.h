// The expression layer's answer to which field defaults are expressions.
//
// A field's default text is evaluated for every new record when it reads as an expression that
// is more than a column or a literal (FieldDef::prepareDefaultExpression(), field_def.h). The
// definitions sit below the expression engine, so the engine installs this parser with
// setDefaultExpressionParser() where the program starts (installDefaultExpressionParser()).
#pragma once

#include <memory>
#include <string_view>

#include "engine/meta/field_def.h"

namespace rk {

// A default text is an expression when it is one value expression and nothing else (SQL syntax,
// no parameters), its root is no column and has none among its direct operands, it holds no
// aggregate, it evaluates without error to a non-NULL value, and the text of that value differs
// from the default text ("2 + 3" is an expression, "5" and "Unknown" are not). parse() never
// throws an engine error: a text that fails any test is a literal.
// Thread-safety: parse() may run on any thread; a DefaultExpression it returns is evaluated by
// one thread at a time (the table's, under its lock).
class ExpressionDefaultParser : public DefaultExpressionParser {
public:
    std::unique_ptr<DefaultExpression> parse(std::string_view text) const override;
};

// Installs one process-wide ExpressionDefaultParser for the field definitions.
void installDefaultExpressionParser();

}  // namespace rk
