/*
 * Defines Tilefield's host entry point around TilefieldAEHost.
 */
#include "TilefieldAEHost.h"
#include "host/ae/EntryPoint.h"

QUORVANE_DEFINE_ENTRY_POINT(TilefieldAEHost, Deliverable::Tilefield)
