/*
 * Reads and judges the values typed after command-line options, and words the refusals. Numbers go
 * through read_option_real, which parses, checks the range and picks the message; fixed words and
 * file extensions are matched, ignoring ASCII case, against the option table. nearest_name
 * suggests a known name for a mistyped one, and the last two functions judge output paths before
 * anything is written to them. Apart from reading the file system, the functions keep no state.
 */
#include "app/option_manners.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/option_table.h"
#include "export/layout_export.h"
#include "textui/screen.h"

#include "i18n/tr.h"
#include "platform/text/number_text.h"

namespace lorvexad {

bool parse_option_real(std::string_view text, double& value) {
  std::string t(text);
  // A single comma with no point is a decimal comma: "0,8" becomes "0.8". "1,234.5" and "1,2,3"
  // are ambiguous and go to the parser unchanged.
  if (std::count(t.begin(), t.end(), ',') == 1 && t.find('.') == std::string::npos)
    t[t.find(',')] = '.';
  return textui::parse_real(t, value);
}

std::string out_of_range_message(std::string_view prefix, std::string_view option, std::string_view text,
                                 double lo, double hi, const char* unit) {
  std::string m(prefix);
  m += option;
  m += " ";
  m += text;
  m += ": ";
  m += i18n::format(i18n::tr("вне допустимого диапазона %s..%s"), number_text(lo).c_str(),
                    number_text(hi).c_str());
  // An empty unit adds nothing, not even a space; the pointer itself is dereferenced, so it must
  // not be null.
  if (*unit != '\0') {
    m += " ";
    m += i18n::tr(unit);
  }
  return m;
}

bool read_option_real(std::string_view prefix, std::string_view option, const std::string& text, double lo,
                      double hi, const char* unit, double& value, std::string& message) {
  double v = 0.0;
  // Asked separately so that a number too large for a double is reported as out of range, not as
  // "not a number". Both limits are inclusive, and `value` is left untouched on a refusal.
  const bool beyond = textui::real_beyond_double(text);
  if (!parse_option_real(text, v) && !beyond) {
    message = std::string(prefix) + std::string(option) + " " + text + ": " + i18n::tr("не число");
    return false;
  }
  if (beyond || v < lo || v > hi) {
    message = out_of_range_message(prefix, option, text, lo, hi, unit);
    return false;
  }
  value = v == 0.0 ? 0.0 : v;  // "-0" is zero, not a negative zero to echo
  return true;
}

// An option that was not typed succeeds and leaves `word` at the caller's default. A match stores
// the table's spelling, not the user's, so later comparisons can be exact.
bool word_option(const std::optional<std::string>& typed, const char* option, std::string& word,
                 std::string& message) {
  if (!typed) return true;
  const OptionSpec& o = option_spec(option);
  for (const std::string& w : split_words(o.words)) {
    if (ascii_lower(w) == ascii_lower(*typed)) {
      word = w;
      return true;
    }
  }
  message = std::string("lorvexad: ") + option + " " + *typed + ": " +
            i18n::format(i18n::tr("допустимо %s"), words_listed(o, i18n::tr(" или ")).c_str());
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Only the bytes A to Z change, whatever the locale, so the bytes of UTF-8 letters in a path
  // pass through intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace {

// Edits from a to b: insertions, deletions, substitutions and swaps of two
// neighbouring letters (the optimal string alignment distance).
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One flat table of (a.size() + 1) rows by w columns: d[i * w + j] is the cost of turning the
  // first i letters of a into the first j of b. The first row and column are pure insertions and
  // deletions.
  const std::size_t w = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * w);
  for (std::size_t i = 0; i <= a.size(); ++i) d[i * w] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t v = std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1,
                                d[(i - 1) * w + j - 1] + cost});
      // Two swapped neighbours cost one edit instead of two substitutions, so "lenght" is 1 away
      // from "length".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, d[(i - 2) * w + j - 2] + 1);
      d[i * w + j] = v;
    }
  }
  return d[a.size() * w + b.size()];
}

}  // namespace

std::optional<std::string> nearest_name(std::string_view typed,
                                        const std::vector<std::string>& names) {
  // Anything from '=' on is the value and would only add edits, so it is cut off first.
  const std::string_view name = typed.substr(0, typed.find('='));
  std::size_t letters = 0;
  for (char c : name) letters += c != '-';
  std::optional<std::string> best;
  // Starting at 3 allows at most two edits, and the test below also limits them to half the
  // letters, dashes not counted: a two-letter name may have one edit, and two edits need four
  // letters. The strict comparison keeps the earlier of equally near names. Only the typed name is
  // lowered, so `names` must be in lower case.
  std::size_t best_d = 3;
  for (const std::string& n : names) {
    const std::size_t d = edit_distance(ascii_lower(name), n);
    if (d < best_d && 2 * d <= letters) {
      best_d = d;
      best = n;
    }
  }
  return best;
}

std::vector<std::string> accepted_extensions(std::string_view option) {
  const OptionSpec* o = find_option(option, FORM | DESIGN);
  return o && o->kind == ValueKind::file ? split_words(o->extensions) : std::vector<std::string>{};
}

// An option without listed extensions is never refused here, which covers options that take no
// file.
std::optional<std::string> extension_refusal(std::string_view option, const std::string& path) {
  const std::vector<std::string> accepted = accepted_extensions(option);
  if (accepted.empty()) return std::nullopt;
  // A path that names a folder (a trailing slash) is the path check's to
  // refuse; a pipe or a device is written as it is, whatever its name.
  if (!path.empty() && path.back() == '/') return std::nullopt;
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (!ec && (std::filesystem::is_fifo(st) || std::filesystem::is_character_file(st)))
    return std::nullopt;
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string lower = ascii_lower(name);
  for (const std::string& ext : accepted) {
    // The name must be longer than the extension, so one consisting of the extension alone does
    // not pass. Only the name was lowered, so the table's extensions must be in lower case.
    if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0)
      return std::nullopt;
  }
  std::string list;
  for (const std::string& ext : accepted) list += (list.empty() ? "" : ", ") + ext;
  // A dot in first place marks a hidden file, not an extension: ".txt" is told it has none, while
  // "board.txt" is told that ".txt" does not fit.
  const std::size_t dot = name.rfind('.');
  const std::string what = dot == std::string::npos || dot == 0
                               ? std::string(i18n::tr("у имени нет расширения"))
                               : i18n::format(i18n::tr("расширение %s не того формата"),
                                              name.substr(dot).c_str());
  return "lorvexad: " + std::string(option) + " " + path + ": " + what + "; " +
         i18n::format(i18n::tr("допустимо %s"), list.c_str());
}

std::optional<GerberRefusal> gerber_folder_refusal(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string head = "lorvexad: --gerber " + path + ": ";
  // Without the trailing slashes filename() gives the folder's name; for "out/" it would be empty.
  // A lone "/" is kept so that the root can be recognised and refused below.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string last = fs::path(trimmed).filename().string();
  if (trimmed.empty() || trimmed == "/" || last == "." || last == "..")
    return GerberRefusal{head + i18n::tr("набор Gerber пишется в свою папку и заменяет ее целиком, а эту "
                                         "папку заменить нельзя; укажите новую папку, например "
                                         "--gerber gerber"),
                         true};
  std::error_code ec;
  const fs::file_status st = fs::status(trimmed, ec);
  if (ec || !fs::exists(st)) return std::nullopt;  // a new folder, made by the write
  if (!fs::is_directory(st))
    return GerberRefusal{head + i18n::tr("это не папка, а файл; укажите для набора Gerber папку "
                                         "(новую или с прежним набором)")};
  // Stops at the first foreign entry and names it. A subfolder is refused even under a Gerber
  // file's name, because the entry must be a regular file; an empty folder passes.
  for (fs::directory_iterator it(trimmed, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!layout_export::is_gerber_set_file(name) || !it->is_regular_file())
      return GerberRefusal{head + i18n::format(i18n::tr("в папке есть %s, это не файл набора Gerber; "
                                                        "набор заменяет папку целиком, поэтому укажите "
                                                        "новую или пустую папку (или уберите чужие файлы)"),
                                               name.c_str())};
  }
  return std::nullopt;
}

}  // namespace lorvexad
