// Writes the bash completion of lorvexad from the option table
// (app/option_table.h) to standard output; run at build time.
//   lorvexad_completion > lorvexad.bash
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/option_table.h"

namespace {

using lorvexad::OptionSpec;
using lorvexad::ValueKind;

// What completes the value after an option: words, file or folder names,
// or nothing (a number, a list, a size).
std::string value_completion(const OptionSpec& o) {
  switch (o.kind) {
    case ValueKind::word:
      return std::string("COMPREPLY=($(compgen -W \"") + o.words + "\" -- \"$cur\"))";
    case ValueKind::file:
      return "COMPREPLY=($(compgen -f -- \"$cur\"))";
    case ValueKind::folder:
      return "COMPREPLY=($(compgen -d -- \"$cur\"))";
    default:
      return "COMPREPLY=()";
  }
}

std::string names_of(unsigned command) {
  std::string out;
  std::set<std::string> seen;
  for (const std::string& n : lorvexad::option_names(command))
    if (seen.insert(n).second) out += n + " ";
  return out;
}

}  // namespace

int main() {
  // One completion per option name; an option in several commands takes
  // values of one kind everywhere (a test holds the table to it).
  std::map<std::string, std::vector<std::string>> by_completion;
  std::map<std::string, bool> seen;
  for (const OptionSpec& o : lorvexad::option_table()) {
    if (o.kind == ValueKind::flag) continue;
    const std::string name(lorvexad::long_name(o));
    if (seen[name]) continue;
    seen[name] = true;
    by_completion[value_completion(o)].push_back(name);
  }
  std::string cases;
  for (const auto& [completion, names] : by_completion) {
    std::string pattern;
    for (const std::string& n : names) pattern += (pattern.empty() ? "" : "|") + n;
    cases += "    " + pattern + ")\n      " + completion + "; return ;;\n";
  }
  std::printf(
      "# bash completion for lorvexad, written from the program's option table\n"
      "# (app/option_table.h) when the program is built: the option names of each\n"
      "# command, the words an option takes, file and folder names.\n"
      "_lorvexad() {\n"
      "  local cur prev words cword\n"
      "  _init_completion 2>/dev/null || {\n"
      "    cur=${COMP_WORDS[COMP_CWORD]}\n"
      "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "    words=(\"${COMP_WORDS[@]}\")\n"
      "    cword=$COMP_CWORD\n"
      "  }\n"
      "  local command=form w\n"
      "  if [[ $cword -gt 1 && ${words[1]} == cross-section ]]; then command=cross-section\n"
      "  else\n"
      "    for w in \"${words[@]:1:cword-1}\"; do [[ $w == design ]] && command=design; done\n"
      "  fi\n"
      "  case $prev in\n"
      "%s"
      "  esac\n"
      "  local options\n"
      "  case $command in\n"
      "    design) options=\"%s\" ;;\n"
      "    cross-section) options=\"%s\" ;;\n"
      "    *) options=\"%sdesign cross-section\" ;;\n"
      "  esac\n"
      "  COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "}\n"
      "complete -F _lorvexad lorvexad\n",
      cases.c_str(), names_of(lorvexad::DESIGN).c_str(),
      names_of(lorvexad::CROSS_SECTION).c_str(), names_of(lorvexad::FORM).c_str());
  return std::ferror(stdout) ? 1 : 0;
}
