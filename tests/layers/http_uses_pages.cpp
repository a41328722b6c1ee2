#include "service/pages/Pages.h"
