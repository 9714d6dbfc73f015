// What the command line forgives and explains: a decimal comma, words in
// any case, a misspelled option's nearest name, and output names that do
// not fit their format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lorvexad {

// A single number as typed on the command line: "900,5" reads as 900.5
// (one comma and no point), otherwise as the form's fields read it.
bool parse_option_real(std::string_view text, double& value);

// The refusal of a number outside lo..hi: "<prefix><option> <text>: вне
// допустимого диапазона lo..hi <unit>" (no unit when it is "").
std::string out_of_range_message(std::string_view prefix, std::string_view option, std::string_view text,
                                 double lo, double hi, const char* unit);

// A real as parse_option_real reads it, within lo..hi (a number beyond a
// double's range is out of it), "-0" read as zero. False with the refusal
// ("<prefix><option> <text>: не число", or out_of_range_message) in
// `message`.
bool read_option_real(std::string_view prefix, std::string_view option, const std::string& text, double lo,
                      double hi, const char* unit, double& value, std::string& message);

// A word option's value (app/option_table.cpp): one of its entry's words in
// any case, put in `word` as the table spells it; untouched when the option
// is not given. False with the refusal naming the accepted words.
bool word_option(const std::optional<std::string>& typed, const char* option, std::string& word,
                 std::string& message);

// ASCII letters in lower case; other bytes kept.
std::string ascii_lower(std::string_view text);

// The name among `names` nearest to `typed` (edits of single letters, a
// swap of two neighbours counting one; the part before an '=' compared),
// when it is near enough to be a slip: at most 2 edits, and at most half
// the typed name's letters.
std::optional<std::string> nearest_name(std::string_view typed,
                                        const std::vector<std::string>& names);

// The extensions an output option takes ("--s2p" -> {".s2p"}); empty for
// options that take any name.
std::vector<std::string> accepted_extensions(std::string_view option);

// The refusal of `path` for `option` when its extension is not one the
// option's format takes (compared without case), naming those it takes.
std::optional<std::string> extension_refusal(std::string_view option, const std::string& path);

// The refusal of `path` for --gerber before anything is computed: a name
// that cannot be swapped for the set (".", "..", "/"), a path that is a
// file, or a folder holding something that is not of the set. Each says
// what is in the way and what to do. Nothing for a folder that does not
// exist yet or holds the set's files alone. A symbolic link is followed: the
// folder it names is the one replaced.
struct GerberRefusal {
  std::string message;
  bool bad_name = false;  // ".", "..", "/": a usage error; the others are a path in the way
};
std::optional<GerberRefusal> gerber_folder_refusal(const std::string& path);

}  // namespace lorvexad
