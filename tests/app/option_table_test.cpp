// The option table and what is made from it: the table holds together, and
// each command's parser, help and refusals follow it.
#include "app/option_table.h"

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/cross_section_command.h"
#include "app/option_manners.h"
#include "app/run_settings.h"

namespace lorvexad {
namespace {

struct Invocation {
  int code = -1;
  std::string out, err;
  bool form_started = false;
};

Invocation run(std::vector<std::string> args) {
  args.insert(args.begin(), "lorvexad");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  Invocation r;
  CliIo io{[&](std::string_view t) { r.out += t; }, [&](std::string_view t) { r.err += t; }};
  r.code = run_command_line(static_cast<int>(argv.size()), argv.data(), io,
                            [&](const RunSettings&) {
                              r.form_started = true;
                              return 0;
                            });
  return r;
}

std::string g(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

const std::pair<Command, const char*> COMMANDS[] = {
    {FORM, "form"}, {DESIGN, "design"}, {CROSS_SECTION, "cross-section"}};

// What the parser, the help and the completion rest on: a name once per
// command; a name in several entries takes values of one kind and the same
// words; a range that the help shows is the entry's range.
TEST(OptionTable, HoldsTogether) {
  for (const auto& [command, what] : COMMANDS) {
    SCOPED_TRACE(what);
    std::set<std::string> names;
    for (const std::string& n : option_names(command)) EXPECT_TRUE(names.insert(n).second) << n;
  }
  std::map<std::string, const OptionSpec*> first;
  const std::regex shown_range(R"(([0-9.]+)\.\.([0-9.]+))");
  for (const OptionSpec& o : option_table()) {
    const std::string name(long_name(o));
    SCOPED_TRACE(name);
    EXPECT_EQ(name.rfind("--", 0), 0u);
    if (auto [it, fresh] = first.emplace(name, &o); !fresh) {
      EXPECT_EQ(it->second->kind, o.kind);
      EXPECT_STREQ(it->second->words, o.words);
    }
    EXPECT_EQ(o.kind == ValueKind::word, !split_words(o.words).empty());
    for (const std::string& ext : split_words(o.extensions)) EXPECT_EQ(ext[0], '.') << ext;
    std::smatch m;
    const std::string help = o.help;
    // Of numbers only: a size shows "320x200..8000x8000", a list its count.
    const bool number = o.kind == ValueKind::number || o.kind == ValueKind::integer;
    if (number && std::regex_search(help, m, shown_range)) {
      ASSERT_TRUE(o.has_range());
      EXPECT_EQ(m[1].str() + ".." + m[2].str(), g(o.lo) + ".." + g(o.hi));
    }
  }
}

// Each command's help lists every option of its own and none of another's.
TEST(OptionTable, EachHelpListsItsCommandsOptions) {
  const std::map<Command, std::string> help = {
      {FORM, run({"--help"}).out},
      {DESIGN, run({"design", "--help"}).out},
      {CROSS_SECTION, run({"cross-section", "--help"}).out}};
  for (const OptionSpec& o : option_table()) {
    for (const auto& [command, what] : COMMANDS) {
      SCOPED_TRACE(std::string(what) + " " + o.name);
      const std::string& text = help.at(command);
      const bool listed = text.find("  " + std::string(o.name) + " ") != std::string::npos;
      EXPECT_EQ(listed, find_option(long_name(o), command) != nullptr);
      if (o.commands & command) {
        EXPECT_NE(text.find(o.help), std::string::npos);
      }
    }
  }
}

// The form refuses each of design's own options by name before it starts,
// and a slip in one gets its name, the design-only ones included.
TEST(OptionTable, FormRefusesDesignsOwnOptions) {
  for (const OptionSpec& o : option_table()) {
    if ((o.commands & DESIGN) == 0 || (o.commands & FORM) != 0) continue;
    const std::string name(long_name(o));
    SCOPED_TRACE(name);
    std::vector<std::string> args = {name};
    if (o.kind != ValueKind::flag) args.push_back("1");
    const Invocation r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(r.form_started);
    EXPECT_NE(r.err.find("параметр " + name + " задается только с командой design"),
              std::string::npos)
        << r.err;
  }
  EXPECT_NE(run({"--f-hihg", "1100"}).err.find("может быть, --f-high?"), std::string::npos);
  EXPECT_NE(run({"design", "--sectoins", "3"}).err.find("может быть, --sections?"),
            std::string::npos);
}

// The extension check reads the table's extensions; options without any
// take every name.
TEST(OptionTable, ExtensionsComeFromTheTable) {
  for (const OptionSpec& o : option_table()) {
    if ((o.commands & (FORM | DESIGN)) == 0) continue;
    SCOPED_TRACE(o.name);
    EXPECT_EQ(accepted_extensions(long_name(o)), split_words(o.extensions));
  }
  EXPECT_EQ(accepted_extensions("--plot"), (std::vector<std::string>{".png", ".svg", ".pdf"}));
  EXPECT_TRUE(accepted_extensions("--out").empty());
}

}  // namespace
}  // namespace lorvexad
