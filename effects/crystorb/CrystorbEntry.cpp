/*
 * Expands the entry-point macro for CrystorbAEHost under Deliverable::Crystorb.
 */
#include "CrystorbAEHost.h"
#include "host/ae/EntryPoint.h"

QUORVANE_DEFINE_ENTRY_POINT(CrystorbAEHost, Deliverable::Crystorb)
