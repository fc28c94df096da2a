#include "sql/operators/top_row_count_operator.h"
