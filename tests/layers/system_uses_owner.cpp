#include "owner/OwnerKey.h"
