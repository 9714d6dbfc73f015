#include "app/option_parser.h"

#include <cstring>
#include <stdexcept>

#include <CLI/CLI.hpp>

namespace lorvexad {

void add_table_options(CLI::App& app, Command command, const OptionBinder& bind) {
  for (const char* group : help_groups(command)) {
    for (const OptionSpec& o : option_table()) {
      if ((o.commands & command) == 0 || std::strcmp(o.group, group) != 0) continue;
      const OptionTarget to = bind(long_name(o));
      if (o.kind == ValueKind::flag ? to.flag == nullptr : to.text == nullptr)
        throw std::logic_error(std::string("option without a target: ") + o.name);
      if (o.kind == ValueKind::flag) {
        app.add_flag(o.name, *to.flag, o.help)->group(group);
        continue;
      }
      std::optional<std::string>* text = to.text;
      app.add_option_function<std::string>(
             o.name, [text](const std::string& v) { *text = v; }, o.help)
          ->group(group)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
}

}  // namespace lorvexad
