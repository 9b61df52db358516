/*
 * Registers HighlightAEHost as the host entry point for the Highlight deliverable.
 */
#include "HighlightAEHost.h"
#include "host/ae/EntryPoint.h"

QUORVANE_DEFINE_ENTRY_POINT(HighlightAEHost, Deliverable::Highlight)
