#include "sql/operators/union_operator.h"
