#include "daemon/main.h"
