#pragma once
// The host-bound parameters live with the After Effects adaptor.

#include "host/ae/BoundParameters.h"
