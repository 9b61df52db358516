#pragma once
// The registration of host-bound parameters live with the After Effects adaptor.

#include "host/ae/BoundRegistration.h"
