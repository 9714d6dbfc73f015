// What a terminfo entry says about the terminal before curses starts on it.
// term.h declares a `struct term` and a macro for every capability name, so
// it stays in here, away from namespace term; curses_view.cpp calls in.
#include <unistd.h>

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

bool terminfo_entry_addresses_cursor(const char* type);

bool terminfo_entry_addresses_cursor(const char* type) {
  int status = 0;
  if (setupterm(type, STDOUT_FILENO, &status) != OK) {
    // 1: a hard-copy terminal; 0: unknown here, -1: no terminfo at all.
    return status != 1;
  }
  const char* cup = tigetstr("cup");
  const bool addresses =
      cup != nullptr && cup != reinterpret_cast<const char*>(-1) && cup[0] != '\0';
  del_curterm(cur_term);
  return addresses;
}
