// The safe write of a whole file: a new file beside the target, written,
// synced and renamed over it, so a reader finds the old text or the new one
// and never a part. The results file and the export writers share it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lorvexad {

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
// A target that exists and is neither a regular file nor a directory (a
// device such as /dev/null, a named pipe) is opened and written as it is,
// never replaced.
int replace_file(const std::string& dir, std::string_view name,
                 std::string_view text, const FileOps& ops);

// The same for a path as a user gives it: "name" in the current directory,
// "dir/name" elsewhere. A path that names no file ("dir/", ".", "..") is
// EISDIR and writes nothing.
int replace_file_at(const std::string& path, std::string_view text, const FileOps& ops);
int replace_file_at(const std::string& path, std::string_view text);

}  // namespace lorvexad
