#include "service/ResultsService.h"
