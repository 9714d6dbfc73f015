/*
 * Registers the option table's rows on a CLI11 command and later puts its help into the user's
 * language. add_table_options asks the binder where each row's value goes, and CLI11 writes there
 * while parsing, so the targets must outlive the parse. russian_labels and translate_help set
 * labels on the same formatter; the second overwrites the first's.
 */
#include "app/option_parser.h"

#include <cstring>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "i18n/tr.h"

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
      // Captured by value: `to` is gone by the time CLI11 calls the lambda during parsing.
      std::optional<std::string>* text = to.text;
      app.add_option_function<std::string>(
             o.name, [text](const std::string& v) { *text = v; }, o.help)
          ->group(group)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
}

namespace {

// The formatter's labels: CLI11's key and the Russian text.
constexpr std::pair<const char*, const char*> LABELS[] = {
    {"Usage", N_("Запуск")},
    {"OPTIONS", N_("ПАРАМЕТРЫ")},
    {"SUBCOMMAND", N_("КОМАНДА")},
    {"SUBCOMMANDS", N_("КОМАНДА")},
    {"REQUIRED", N_("(обязателен)")},
};

std::string translated(const std::string& russian) { return i18n::tr(russian.c_str()); }

}  // namespace

void russian_labels(CLI::App& app) {
  auto f = app.get_formatter();
  for (const auto& [key, text] : LABELS) f->label(key, text);
  // CLI11 prints TEXT as the value type of string options; the empty label drops it.
  f->label("TEXT", "");
  f->column_width(26);
}

// Meant to run once: a second call would look up text that is already translated.
void translate_help(CLI::App& app) {
  app.description(translated(app.get_description()));
  app.footer(translated(app.get_footer()));
  for (CLI::Option* o : app.get_options()) {
    o->description(translated(o->get_description()));
    o->group(translated(o->get_group()));
  }
  // The filter accepts all subcommands; without a filter CLI11 returns just the parsed ones.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    sub->description(translated(sub->get_description()));
    sub->group(translated(sub->get_group()));
  }
  auto f = app.get_formatter();
  for (const auto& [key, text] : LABELS) f->label(key, i18n::tr(text));
}

}  // namespace lorvexad
