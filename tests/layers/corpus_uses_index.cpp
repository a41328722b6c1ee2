#include "index/SearchIndex.h"
