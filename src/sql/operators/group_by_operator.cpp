#include "sql/operators/group_by_operator.h"
