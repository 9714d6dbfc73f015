// The results file: every completed cycle leaves its inputs and its computed
// geometry in "lorvexad.txt", code page 866 text with CR LF line ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "design/design_state.h"
#include "platform/files/replace_file.h"

namespace lorvexad {

inline constexpr std::string_view RESULTS_FILE_NAME = "lorvexad.txt";

// The whole file text, code page 866 bytes, every line ended by CR LF.
std::string format_results(const DesignState& s);

// Writes format_results(s) to dir/"lorvexad.txt"; 0 or the failed step's errno.
int write_results_file(const DesignState& s, const std::string& dir = ".");

// "Runtime error N: <system text> (lorvexad.txt)" in code page 866 bytes,
// without a line end. The system text is the English one whatever the locale.
std::string runtime_error_report(int err);

}  // namespace lorvexad
