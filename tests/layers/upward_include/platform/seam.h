#pragma once

// A seam that reaches up into the core: the layer check must refuse it.
#include "core/daemon_state.h"
