#pragma once
// Ctrl-C: the first SIGINT sets a flag that the host answers the plug-in's next progress call
// with (the render stops cleanly, nothing is written); a second one removes any half-written
// temporary file and ends the process at once, for a plug-in that stopped calling progress.
// SIGTERM (a render farm stopping a job), SIGHUP (the terminal or ssh session closed) and
// SIGQUIT remove temporary files and end the process with 128 + the signal number. A read
// that fails because Ctrl-C interrupted it (a FIFO with no writer) counts as interrupted.

#include <atomic>

namespace quorvane {

void installInterruptHandlers();
const std::atomic<bool>& interruptFlag();
bool interrupted();

} // namespace quorvane
