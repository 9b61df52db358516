/*
 * Defines the glow effect's After Effects entry point through GlowAEHost.
 */
#include "GlowAEHost.h"
#include "host/ae/EntryPoint.h"

QUORVANE_DEFINE_ENTRY_POINT(GlowAEHost, Deliverable::Glow)
