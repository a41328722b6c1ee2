#include "grid/StrSortGrid.h"
