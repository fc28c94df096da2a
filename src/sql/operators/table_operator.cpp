#include "sql/operators/table_operator.h"
