#pragma once
// The shared control groups bound to the host live with the After Effects adaptor.

#include "host/ae/BoundSharedControls.h"
