/*
 * Runs the program's command line inside the test process: the output lambdas append to the
 * returned record, and the form callback only sets a flag and reports 0.
 */
#include "tests/support/command_line_run.h"

#include <string_view>

#include "app/command_line.h"
#include "app/run_settings.h"

namespace test_support {

Invocation run_command_line(std::vector<std::string> args) {
  args.insert(args.begin(), "lorvexad");
  // argv borrows the strings' own buffers, so args must not change from here until the call
  // returns.
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  Invocation r;
  lorvexad::CliIo io{[&](std::string_view t) { r.out += t; }, [&](std::string_view t) { r.err += t; }};
  r.code = lorvexad::run_command_line(static_cast<int>(argv.size()), argv.data(), io,
                                      [&](const lorvexad::RunSettings&) {
                                        r.form_started = true;
                                        return 0;
                                      });
  return r;
}

}  // namespace test_support
