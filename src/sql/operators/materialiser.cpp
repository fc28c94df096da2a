#include "sql/operators/materialiser.h"
