// Files for tests of writers: a folder of the test's own, what is in it,
// whole-file reads and plain writes, a small full file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A fresh folder under the temporary directory ("<prefix>-XXXXXX"),
// removed with all it holds when it goes: a small file system mounted in it
// is unmounted first, and the folder made writable again.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "lorvexad-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Mounts a 64 KiB tmpfs at path()/small; false where this machine cannot
  // (not root, no tmpfs).
  bool mount_small();
  const std::filesystem::path& small() const { return small_; }
  // Fills the small file system's every free page (a bounded write well past
  // its size); false when the filler file cannot be made.
  bool fill_small() const;

 private:
  std::filesystem::path path_, small_;
};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);
// The whole of a file as bytes; empty when it cannot be read.
std::string read_all(const std::filesystem::path& p);
// The bytes as the file's whole content, with no safe write.
void write_plain(const std::filesystem::path& p, std::string_view text);

}  // namespace test_support
