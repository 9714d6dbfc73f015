// The program's command line run in-process, its standard streams captured.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct Invocation {
  int code = -1;
  std::string out, err;
  bool form_started = false;  // the command line would have started the form
};

// lorvexad with these arguments; a form it would start is not run (it
// "exits" 0).
Invocation run_command_line(std::vector<std::string> args);

}  // namespace test_support
