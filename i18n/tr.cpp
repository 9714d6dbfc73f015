#include "i18n/tr.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

#ifndef LORVEXAD_BUILD_LOCALEDIR
#define LORVEXAD_BUILD_LOCALEDIR ""
#endif

namespace i18n {
namespace {

constexpr const char* DOMAIN = "lorvexad";

std::atomic<bool> on{true};
std::once_flag locale_read, catalogue_bound;
std::string found_dir;
bool english_found = false;

bool has_catalogue(const std::string& dir) {
  struct stat st{};
  return !dir.empty() && ::stat((dir + "/en/LC_MESSAGES/lorvexad.mo").c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

// share/locale beside the running program: <prefix>/bin/lorvexad reads
// <prefix>/share/locale, wherever the prefix was unpacked.
std::string installed_dir() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<std::size_t>(n));
  const std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "";
  return exe.substr(0, slash) + "/../share/locale";
}

std::string find_dir() {
  if (const char* d = std::getenv("LORVEXAD_LOCALEDIR"); d != nullptr && *d != '\0')
    return has_catalogue(d) ? d : "";
  if (std::string d = installed_dir(); has_catalogue(d)) return d;
  if (has_catalogue(LORVEXAD_BUILD_LOCALEDIR)) return LORVEXAD_BUILD_LOCALEDIR;
  return "";
}

bool is_c_locale(const char* name) {
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// The language the environment names for messages, as the C library reads
// it: LC_ALL, then LC_MESSAGES, then LANG.
const char* environment_language() {
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* s = std::getenv(v); s != nullptr && *s != '\0') return s;
  return nullptr;
}

void read_locale() {
  // Messages only: numbers keep the C library's "." in every locale.
  const char* name = std::setlocale(LC_MESSAGES, "");
  if (name == nullptr || is_c_locale(name)) {
    // The C library ignores LANGUAGE in the "C" locale and has no locale
    // for a language whose locale is not installed (LANG=en_US.UTF-8 on a
    // minimal system): take C.UTF-8, which honours LANGUAGE, and pass the
    // environment's language on as LANGUAGE when that is unset.
    const char* wanted = environment_language();
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    const char* language = std::getenv("LANGUAGE");
    if ((language == nullptr || *language == '\0') && wanted != nullptr && !is_c_locale(wanted) &&
        std::strncmp(wanted, "C.", 2) != 0)
      ::setenv("LANGUAGE", std::string(wanted).substr(0, std::string_view(wanted).find('.')).c_str(), 1);
  }
}

void bind_catalogue() {
  std::call_once(locale_read, read_locale);
  found_dir = find_dir();
  if (found_dir.empty()) return;
  ::bindtextdomain(DOMAIN, found_dir.c_str());
  ::bind_textdomain_codeset(DOMAIN, "UTF-8");
  // A text every catalogue translates tells whether one was chosen.
  // TRANSLATORS: the catalogue's language, in that language.
  const char* const PROBE = N_("Русский");
  english_found = std::strcmp(::dgettext(DOMAIN, PROBE), PROBE) != 0;
}

}  // namespace

void init() { std::call_once(locale_read, read_locale); }

const char* tr(const char* russian) {
  if (!on.load(std::memory_order_relaxed) || russian == nullptr || *russian == '\0') return russian;
  std::call_once(catalogue_bound, bind_catalogue);
  if (!english_found) return russian;
  return ::dgettext(DOMAIN, russian);
}

int russian_plural(unsigned long n) {
  const unsigned long d = n % 10, h = n % 100;
  if (d == 1 && h != 11) return 0;
  if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return 1;
  return 2;
}

const char* trn(const char* one, const char* few, const char* many, unsigned long n) {
  if (on.load(std::memory_order_relaxed)) {
    std::call_once(catalogue_bound, bind_catalogue);
    if (english_found) {
      const char* t = ::dngettext(DOMAIN, one, many, n);
      if (t != one && t != many) return t;  // else the catalogue lacks it
    }
  }
  const int form = russian_plural(n);
  return form == 0 ? one : form == 1 ? few : many;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

void set_enabled(bool enable) { on.store(enable, std::memory_order_relaxed); }
bool enabled() { return on.load(std::memory_order_relaxed); }

bool english() {
  if (!on.load(std::memory_order_relaxed)) return false;
  std::call_once(catalogue_bound, bind_catalogue);
  return english_found;
}

std::string catalogue_dir() {
  std::call_once(catalogue_bound, bind_catalogue);
  return found_dir;
}

}  // namespace i18n
