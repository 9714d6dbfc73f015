// Touchstone output of a two-port sweep: version 1 when both ports share
// one reference resistance, version 2 with a per-port [Reference] when they
// differ (the Touchstone file format, version 2.0, IBIS Open Forum).
#pragma once

#include <string>
#include <string_view>

#include "analysis/network.h"

namespace analysis {

// The whole file: frequencies in Hz, S in real and imaginary parts, in the
// order S11 S21 S12 S22, '\n' line ends. `comment` (may be empty) becomes
// '!' lines at the top.
std::string format_touchstone(const SParameters&, std::string_view comment = {});

// Replaces `path` by the file, or leaves it as it was: the text goes to a
// new file of the same folder that is written whole, synced and renamed
// over `path`. Returns 0 or the errno of the step that failed.
int write_touchstone(const std::string& path, const SParameters&, std::string_view comment = {});

}  // namespace analysis
