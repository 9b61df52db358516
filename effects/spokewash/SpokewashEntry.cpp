/*
 * Registers SpokewashAEHost as the persistent host entry point for the Spokewash deliverable.
 */
#include "SpokewashAEHost.h"
#include "host/ae/EntryPoint.h"

QUORVANE_DEFINE_ENTRY_POINT_WITH(persistentEntryPoint, SpokewashAEHost, Deliverable::Spokewash)
