#include "text/CodePage932.h"
