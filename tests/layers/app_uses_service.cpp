#include "tools/ResultsService.h"
