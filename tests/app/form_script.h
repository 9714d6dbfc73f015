// Key scripts for the parameter form, written the way a user answers it.
#pragma once

#include <string>
#include <vector>

#include "../support/scripted_console.h"

namespace lorvexad::testing {

// One numeric row: the texts typed, each followed by Enter. Every text but
// the last is expected to be refused: a key dismisses the refusal and the
// next text replaces the refused one (Home, then Del over the whole field).
// No texts at all: Esc keeps the value shown first. With `then_esc` every
// text is refused, and after the last refusal Esc keeps the first value.
struct Entry {
  std::vector<std::string> texts;
  bool then_esc = false;
};

// The answers of one pass through the form. A row that the form skips
// (ripple for Butterworth, source resistance for loading at both ends) is not
// typed.
struct Form {
  std::string termination = "2";
  Entry n_sections;
  std::string response = "B";
  Entry ripple_db;
  Entry f_low_mhz;
  Entry f_high_mhz;
  Entry r_load;
  Entry r_source;
  Entry z_res;
  Entry h_mm;
  Entry len_mm;
};

inline void type_entry(textui::ScriptedConsole& keys, const Entry& e) {
  if (e.texts.empty()) {
    keys.esc();
    return;
  }
  for (std::size_t i = 0; i < e.texts.size(); ++i) {
    if (i > 0) {
      keys.key(' ');  // dismisses the refusal
      keys.home();
      for (int k = 0; k < 10; ++k) keys.del();
    }
    keys.type(e.texts[i]).enter();
  }
  if (e.then_esc) keys.key(' ').esc();
}

inline void type_form(textui::ScriptedConsole& keys, const Form& f) {
  keys.type(f.termination);
  type_entry(keys, f.n_sections);
  keys.type(f.response);
  if (f.response == "C" || f.response == "c") type_entry(keys, f.ripple_db);
  type_entry(keys, f.f_low_mhz);
  type_entry(keys, f.f_high_mhz);
  type_entry(keys, f.r_load);
  if (f.termination == "1") type_entry(keys, f.r_source);
  type_entry(keys, f.z_res);
  type_entry(keys, f.h_mm);
  type_entry(keys, f.len_mm);
}

// A design that lays out: N = 3 Butterworth loaded at both ends, 900 to
// 1100 MHz, 50 ohm everywhere, 1.5 mm board, the length offered.
inline Form narrow_band_form() {
  Form f;
  f.f_low_mhz = {{"900"}};
  f.f_high_mhz = {{"1100"}};
  f.z_res = {{"50"}};
  return f;
}

}  // namespace lorvexad::testing
