#include "sql/operators/table_expr_operator.h"
