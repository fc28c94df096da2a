#include "sql/operators/join_operator.h"
