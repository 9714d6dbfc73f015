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

#include "app/option_manners.h"
#include "tests/support/command_line_run.h"

namespace lorvexad {
namespace {

using test_support::Invocation;
Invocation run(std::vector<std::string> args) {
  return test_support::run_command_line(std::move(args));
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
// and a slip in a name gets the nearest of the command's names (on the form
// design's own included).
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
  EXPECT_NE(run({"cross-section", "--widht", "1"}).err.find("может быть, --widths?"),
            std::string::npos);
}

// Each word option of the form takes exactly its entry's words, in any case,
// and a refusal lists them. Some need their companions to be taken at all.
TEST(OptionTable, WordOptionsTakeTheirWordsInAnyCase) {
  const std::string dir = ::testing::TempDir();
  const std::map<std::string, std::vector<std::string>> companions = {
      {"--cs-series", {"--method", "accurate"}},
      {"--yield-dist", {"--method", "accurate", "--yield", "10", "--model", "lines"}},
      {"--fullwave-mesh", {"--openems", dir}},
      {"--fullwave-model", {"--openems", dir}},
  };
  auto upper = [](std::string w) {
    for (char& c : w)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return w;
  };
  int checked = 0;
  for (const OptionSpec& o : option_table()) {
    if (o.kind != ValueKind::word || (o.commands & FORM) == 0) continue;
    const std::string name(long_name(o));
    std::vector<std::string> base;
    if (const auto c = companions.find(name); c != companions.end()) base = c->second;
    for (const std::string& w : split_words(o.words)) {
      SCOPED_TRACE(name + " " + w);
      for (const std::string& typed : {w, upper(w)}) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {name, typed});
        const Invocation r = run(args);
        EXPECT_TRUE(r.form_started) << r.err;
      }
    }
    std::vector<std::string> args = base;
    args.insert(args.end(), {name, "nonesuch"});
    const Invocation r = run(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(name + " nonesuch: допустимо " + words_listed(o)), std::string::npos)
        << r.err;
    ++checked;
  }
  EXPECT_EQ(words_listed(option_spec("--cs-series")), "E6, E12, E24, E48, E96 или none");
  EXPECT_GE(checked, 8);  // the form's eight word options were reached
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
