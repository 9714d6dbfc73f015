// The boundary between the screen model and whatever shows it to a person.
//
// The screen model never talks to a terminal itself: when it needs a key it
// asks its Console, handing over the screen so that the console can show the
// current state first. A terminal implements this at the edge of the program;
// tests implement it with a script of keys.
#pragma once

namespace textui {

class Screen;

class Console {
 public:
  virtual ~Console() = default;
  // Shows `screen` and waits for one key: a character code 1..255, or 0 for
  // an extended key, whose scan code the next call returns.
  virtual int read_key(const Screen& screen) = 0;
  // BEL written by console output.
  virtual void beep() {}
};

}  // namespace textui
