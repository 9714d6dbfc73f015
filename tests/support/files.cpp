/*
 * Gives writer tests a scratch folder and plain file access. TempDir creates the folder on
 * construction; mount_small must succeed before fill_small, because it sets the path that the
 * filler file goes to and that the destructor unmounts.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace test_support {

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so tmpl needs a writable buffer and afterwards holds the
  // real name.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp " + tmpl + " failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Comes before remove_all, which cannot delete a live mount point; the detach works even with
  // files still open there.
  if (!small_.empty()) ::umount2(small_.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

bool TempDir::mount_small() {
  const fs::path mnt = path_ / "small";
  std::error_code ec;
  fs::create_directory(mnt, ec);
  if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
  small_ = mnt;
  return true;
}

bool TempDir::fill_small() const {
  const int fd = ::open((small_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string chunk(4096, 'f');
  bool full = false;
  // 1000 writes of 4096 bytes offer about 4 MB against 64 KiB, so the first failing write normally
  // comes after some 16; the bound ends the loop on a larger file system.
  for (int i = 0; i < 1000 && !full; ++i) full = ::write(fd, chunk.data(), chunk.size()) < 0;
  ::close(fd);
  return full;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_plain(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace test_support
