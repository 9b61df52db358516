#pragma once
// `quorvane demo [DIR]`: every available effect rendered on the sample frame into DIR as PNG,
// with its defaults and with its demo settings, the source beside them, and an index.html
// that shows source and result side by side with the effect's name, the render time and the
// `quorvane render` command that reproduces each picture.

#include <string>

namespace quorvane {

int runDemo(const std::string& directory, int threads, bool quiet);

} // namespace quorvane
