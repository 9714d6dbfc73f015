// The option table (app/option_table.h) registered on a CLI11 command: each
// entry of the command, group by group in the help's order, bound to where
// its value goes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/option_table.h"

namespace CLI {
class App;
}

namespace lorvexad {

// Where an option's value goes: a flag's bool, or the text as typed (the
// last one when given twice).
struct OptionTarget {
  std::optional<std::string>* text = nullptr;
  bool* flag = nullptr;
};

// The target of a long name ("--f-low"); an entry without one is a
// programming error (std::logic_error).
using OptionBinder = std::function<OptionTarget(std::string_view long_name)>;

void add_table_options(CLI::App& app, Command command, const OptionBinder& bind);

// A command's help in the user's language, just before it is shown: its
// description, footer, headings, option and subcommand lines and the
// formatter's labels through i18n::tr (they are registered in Russian, so a
// run that shows no help reads no catalogue for them).
void translate_help(CLI::App& app);

// The formatter's labels in Russian ("Запуск", "ПАРАМЕТРЫ", ...).
void russian_labels(CLI::App& app);

}  // namespace lorvexad
