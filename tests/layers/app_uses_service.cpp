#include "service/http/ResultsService.h"
