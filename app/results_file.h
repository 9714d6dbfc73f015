// The results file: every completed cycle leaves its inputs and its computed
// geometry in "lorvexad.txt", code page 866 text with CR LF line ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "design/design_state.h"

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

// The file operations the writer goes through. Each behaves like its POSIX
// namesake (-1 and errno on failure); tests put failing ones in their place.
struct FileOps {
  std::function<ssize_t(int fd, const void* buf, std::size_t n)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
};

// ::write, ::fsync and ::close.
FileOps posix_file_ops();

// Replaces dir/name by a file holding exactly `text`, or leaves it as it
// was. The text goes to a new file of the same directory, created with the
// permissions of an ordinary new file (0666 less the umask), which is
// written whole, synced, closed and renamed over dir/name. Returns 0, or the
// errno of the step that failed; then the new file is removed again.
int replace_file(const std::string& dir, std::string_view name,
                 std::string_view text, const FileOps& ops);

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
