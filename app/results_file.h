// The results file: every completed cycle leaves its inputs and its computed
// geometry in "lorvexad.txt", code page 866 text with CR LF line ends.
#pragma once

#include <string>
#include <string_view>

#include "design/design_state.h"
#include "platform/files/replace_file.h"

namespace lorvexad {

inline constexpr std::string_view RESULTS_FILE_NAME = "lorvexad.txt";

// The whole file text, code page 866 bytes, every line ended by CR LF.
std::string format_results(const DesignState& s);

// What a design by another method changes in the file.
struct ResultsVariant {
  int cs_decimals = 1;        // the lumped capacitance's decimals
  double er = ER_SUBSTRATE;   // the substrate line's Er (one decimal, or two when needed)
  std::string last_line;      // UTF-8; when not empty, one more line at the end
};
// With the default variant the same text as format_results(s).
std::string format_results(const DesignState& s, const ResultsVariant& variant);

// Writes format_results(s) to dir/"lorvexad.txt"; 0 or the failed step's errno.
int write_results_file(const DesignState& s, const std::string& dir = ".");
int write_results_file(const DesignState& s, const ResultsVariant& variant,
                       const std::string& dir = ".");

// "Runtime error N: <system text> (lorvexad.txt)" in code page 866 bytes,
// without a line end. The system text is the English one whatever the locale.
std::string runtime_error_report(int err);
// The same for another file the program writes (its name in UTF-8).
std::string runtime_error_report(int err, std::string_view file);

}  // namespace lorvexad
