// The gap search's progress on the form: the " Аппроксимация " window with a
// line per target and per trial.
#pragma once

#include <string>

#include "design/layout.h"
#include "textui/screen.h"

namespace lorvexad {

// The target line: c_mut and the target in the table's unit, 8 columns and
// two decimals each. The trial line: S/h in 8 columns with four decimals.
std::string gap_target_line(double c_mut, double c_target);
std::string gap_trial_line(double sh);

// Frames the " Аппроксимация " window (columns 29..51, rows 14..23) and makes
// its inside (30..50, 15..22) the current window, cleared: where the design's
// progress lines go, whichever method prints them.
void open_progress_window(textui::Screen& screen);

// Opens the window at the first target (frame on columns 29..51, rows
// 14..23; current window 30..50, 15..22, left current) and writes each line
// into it, scrolling at its bottom row.
class ProgressWindow : public GapProgress {
 public:
  explicit ProgressWindow(textui::Screen& screen) : screen_(screen) {}
  void target(int pair, double c_mut, double c_target) override;
  void trial(int pair, double sh) override;

 private:
  textui::Screen& screen_;
  bool open_ = false;
};

}  // namespace lorvexad
