#pragma once
// Conversion of computed doubles into stored channels: the saturating conversions.

#include "numeric/SaturatingConversions.h"
