// The program's command line run in-process, its standard streams captured
// and the form stood in for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/run_settings.h"

namespace lorvexad::cli_test {

struct Invocation {
  int code = -1;
  std::string out, err;
  bool form_started = false;  // the form would have started (exit 0 then)
};

// `lorvexad` with `args`.
inline Invocation run(std::vector<std::string> args) {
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

}  // namespace lorvexad::cli_test
