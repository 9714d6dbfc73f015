// The traces of an analysed response, one value per sweep frequency, as the
// plots draw them and the CSV file lists them; and the traces other analyses
// (full-wave, yield) lay over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/response.h"

namespace plot {

struct Curves {
  std::vector<double> f_mhz;
  std::vector<double> s21_db, s11_db;    // |S| in dB (analysis::magnitude_db)
  std::vector<double> s21_deg, s11_deg;  // phase in degrees, −180 .. 180
  // −dφ21/dω of the unwrapped phase, in ns: central differences inside the
  // sweep, one-sided at its ends; NaN for a sweep of one point.
  std::vector<double> group_delay_ns;
  std::vector<double> ideal_s21_db;  // the ideal prototype (analysis::ideal_s21_db)
};

Curves curves_of(const analysis::SParameters& net, const analysis::RequestedBand& band);

// A trace laid over the analysis's: a line (high_db empty) or the band
// between low_db and high_db (a yield's 5 % .. 95 % spread). Drawn on both
// panels in `rgb` (0xRRGGBB), named by `label` in the legend; on the
// 16-colour screen in the palette's `screen_colour` (none: not drawn there).
struct Overlay {
  std::string label;  // UTF-8
  std::vector<double> f_mhz, low_db, high_db;
  std::uint32_t rgb = 0x000000;
  bool dashed = false;
  int screen_colour = -1;
};

// Linear interpolation of (xs, ys) at x; NaN outside xs (which must rise).
double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x);

}  // namespace plot
