#include "service/api/SourcesApi.h"
