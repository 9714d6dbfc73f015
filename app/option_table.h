// Every option of the program, once: its name, what its value is (its range
// or words, the extensions of its format), which commands take it, its group
// and help line. The parsers (app/command_line.cpp,
// app/cross_section_command.cpp), `--help` (and the man page help2man makes
// from it), the refusal of an option the form does not take, the nearest-name
// hint, the range, word and extension checks and the bash completion
// (packaging/write_completion.cpp) are all made from this table. The table
// is plain data: it links nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lorvexad {

enum class ValueKind {
  flag,     // no value
  number,   // one real; a decimal comma is taken ("900,5")
  integer,  // a whole number
  word,     // one of `words`, in any case
  list,     // reals with "." as the decimal point and "," between values
  size,     // WxH
  file,     // a file name ("-" for standard output where the help says so)
  folder,   // a folder name
};

// The commands that take an option (bits; an option may be in several).
enum Command : unsigned {
  FORM = 1u,           // `lorvexad` (the form)
  DESIGN = 2u,         // `lorvexad design`
  CROSS_SECTION = 4u,  // `lorvexad cross-section`
};

struct OptionSpec {
  const char* name;   // "--f-low"; "-h,--help" for a short form beside it
  ValueKind kind;
  unsigned commands;  // Command bits
  const char* group;  // the help's heading
  const char* help;   // the help line (Russian, plain)
  const char* words = "";       // ValueKind::word: the accepted words, blank-separated
  const char* extensions = "";  // ValueKind::file: the accepted ones (".png .svg"), "" any
  // ValueKind::number / integer: the accepted range where it is fixed (the
  // bounds some checks compute, e.g. from the substrate, are theirs), with
  // its unit; lo > hi for none.
  double lo = 1.0, hi = 0.0;
  const char* unit = "";
  bool has_range() const { return lo <= hi; }
};

// The whole table, in the order the help lists the options within a group.
std::span<const OptionSpec> option_table();

// The first entry for `name` ("--f-low") that one of `commands` (Command
// bits) takes, or null.
const OptionSpec* find_option(std::string_view name, unsigned commands);

// The entry of the form's or design's option `name`; a name the table does
// not hold is a programming error (std::logic_error).
const OptionSpec& option_spec(std::string_view name);

// "a, b или c": the words of a word option as a refusal lists them.
std::string words_listed(const OptionSpec& o, const char* or_word = " или ");

// The long name of an entry ("-h,--help" -> "--help").
std::string_view long_name(const OptionSpec& o);

// The long names any of `commands` takes, in table order (a name twice when
// two entries carry it).
std::vector<std::string> option_names(unsigned commands);

// An entry's words or extensions, split at blanks.
std::vector<std::string> split_words(const char* text);

// The groups of a command's help, in the order it lists them.
std::vector<const char*> help_groups(Command command);

}  // namespace lorvexad
