/*
 * Exports the host entry point that builds a RetrozoomAEHost for each command.
 */
#include "RetrozoomAEHost.h"
#include "host/ae/EntryPoint.h"

QUORVANE_DEFINE_ENTRY_POINT(RetrozoomAEHost, Deliverable::Retrozoom)
