/*
 * Shows the gap search as it runs: each target and each trial becomes one fixed-width line in a
 * framed window.
 */
#include "app/progress_window.h"

#include "textui/cp866.h"

namespace lorvexad {

std::string gap_target_line(double c_mut, double c_target) {
  return textui::real_to_text(c_mut, 8, 2) + textui::real_to_text(c_target, 8, 2);
}

std::string gap_trial_line(double sh) { return textui::real_to_text(sh, 8, 4); }

void open_progress_window(textui::Screen& screen) {
  using namespace textui;
  screen.draw_frame(29, 14, 51, 23, 7, 15, " Аппроксимация "_cp866);
  screen.set_window(30, 15, 50, 22);
  screen.clear_window();
}

void ProgressWindow::target(int /*pair*/, double c_mut, double c_target) {
  if (!open_) {
    open_progress_window(screen_);
    open_ = true;
  }
  screen_.write_line(gap_target_line(c_mut, c_target));
}

// Does not open the window, so target() must come first; otherwise the line goes to whichever
// window is current.
void ProgressWindow::trial(int /*pair*/, double sh) { screen_.write_line(gap_trial_line(sh)); }

}  // namespace lorvexad
