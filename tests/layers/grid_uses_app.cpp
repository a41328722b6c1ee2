#include "app/TFHitTally.h"
