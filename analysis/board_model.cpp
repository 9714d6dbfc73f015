#include "analysis/board_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <complex>
#include <numbers>
#include <optional>

#include "analysis/board_ends.h"
#include "analysis/board_lossless.h"
#include "analysis/closed_forms.h"

namespace analysis {

namespace {

using cd = std::complex<double>;
using Eigen::MatrixXcd;
using Eigen::VectorXcd;

constexpr double C0_M_PER_S = 299792458.0;
constexpr double MU0_OVER_2PI_NH_PER_MM = 0.2;  // μ0/2π = 2e-7 H/m = 0.2 nH/mm

// 1/z without the library's complex division: conj(z)/|z|².
cd reciprocal(cd z) {
  const double m = std::norm(z);
  return {z.real() / m, -z.imag() / m};
}

// A line's series inductance per metre, Z0·√εeff/c0.
double inductance_per_m(const LineSection& s) { return s.z0_ohm * std::sqrt(s.eeff) / C0_M_PER_S; }

// The open-end extension as a shunt capacitance, Δl·√εeff/(c0·Z0).
double end_capacitance_f(double extension_mm, const LineSection& s) {
  return extension_mm * 1e-3 * std::sqrt(s.eeff) / (C0_M_PER_S * s.z0_ohm);
}

// Input admittance of a lossless section closed by y_load at its far end.
cd input_admittance(const LineSection& s, double f_hz, cd y_load) {
  const double beta_l = 2.0 * std::numbers::pi * f_hz * std::sqrt(s.eeff) / C0_M_PER_S * s.length_m;
  const cd y0 = 1.0 / s.z0_ohm, t(0.0, std::tan(beta_l));
  return y0 * (y_load + y0 * t) * reciprocal(y0 + y_load * t);
}

// ABCD of a lossless section: [cos, jZ0 sin; jY0 sin, cos].
Eigen::Matrix2cd abcd(const LineSection& s, double f_hz) {
  const double beta_l = 2.0 * std::numbers::pi * f_hz * std::sqrt(s.eeff) / C0_M_PER_S * s.length_m;
  Eigen::Matrix2cd m;
  m << std::cos(beta_l), cd(0.0, s.z0_ohm * std::sin(beta_l)),
      cd(0.0, std::sin(beta_l) / s.z0_ohm), std::cos(beta_l);
  return m;
}

// The via row seen from the strips. Each via has its own inductance on the
// diagonal of Lv and the partial mutual inductance of every other via off
// it; a strip's share of the bar (its width and half of each gap beside)
// takes the vias whose pitch cells lie in it, each by the part of its cell
// that does, and its current divides among them in that proportion (the
// weights c_ik). The strips' bottom ends then see L = C'·Lv·C: each strip
// its own vias, and its neighbours through their mutual inductance.
Eigen::MatrixXd via_row_h(const board::BoardGeometry& g, double h_mm) {
  const std::size_t n = g.strips.size(), m = g.bar_vias.size();
  const double r_mm = g.via_drill_mm / 2.0;
  const double pitch = g.options.via_pitch_mm;
  Eigen::MatrixXd lv(m, m);
  // A row on one pitch (as drilled) has one mutual inductance per distance
  // in pitches: m of them rather than m².
  bool even = m > 1;
  for (std::size_t i = 1; i < m && even; ++i)
    even = std::abs(g.bar_vias[i].x_mm - g.bar_vias[i - 1].x_mm - (g.bar_vias[1].x_mm - g.bar_vias[0].x_mm)) <=
           1e-12 * pitch;
  std::vector<double> by_distance_nh(even ? m : 0);
  for (std::size_t k = 0; k < by_distance_nh.size(); ++k)
    by_distance_nh[k] = k == 0 ? via_inductance_nh(h_mm, r_mm)
                               : via_mutual_nh(h_mm, std::abs(g.bar_vias[k].x_mm - g.bar_vias[0].x_mm));
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j)
      lv(i, j) = 1e-9 * (even ? by_distance_nh[i > j ? i - j : j - i]
                              : i == j ? via_inductance_nh(h_mm, r_mm)
                                       : via_mutual_nh(h_mm, std::abs(g.bar_vias[i].x_mm - g.bar_vias[j].x_mm)));
  Eigen::MatrixXd c = Eigen::MatrixXd::Zero(m, n);
  for (std::size_t k = 0; k < n; ++k) {
    const double lo = k + 1 < n ? 0.5 * (g.strips[k + 1].x1_mm + g.strips[k].x0_mm) : g.ground_bar.x0_mm;
    const double hi = k > 0 ? 0.5 * (g.strips[k].x1_mm + g.strips[k - 1].x0_mm) : g.ground_bar.x1_mm;
    for (std::size_t i = 0; i < m; ++i) {
      const double c0 = std::max(g.bar_vias[i].x_mm - pitch / 2.0, g.ground_bar.x0_mm);
      const double c1 = std::min(g.bar_vias[i].x_mm + pitch / 2.0, g.ground_bar.x1_mm);
      c(i, k) = c1 > c0 ? std::max(0.0, std::min(c1, hi) - std::max(c0, lo)) / (c1 - c0) : 0.0;
    }
    // A share too narrow to hold any part of a cell takes the nearest via.
    if (c.col(k).sum() <= 0.0) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < m; ++i)
        if (std::abs(g.bar_vias[i].x_mm - g.strips[k].cx_mm()) <
            std::abs(g.bar_vias[best].x_mm - g.strips[k].cx_mm()))
          best = i;
      c(best, k) = 1.0;
    }
    c.col(k) /= c.col(k).sum();
  }
  return c.transpose() * lv * c;
}

// Hammerstad's T-junction (E. Hammerstad, "Computer-aided design of
// microstrip couplers with accurate discontinuity models", IEEE MTT-S
// Digest 1981, pp. 54-56) for a main line of w_main and a branch of w_branch,
// in its quasi-static form (f much below the parallel-plate cut-off 0.4·Z/h
// MHz·m, so the transformers are 1): the junction lies d2 from the main
// line's centre line on the branch's side (the branch's line to the main
// line's edge is w_main/2 − d2), and its shunt susceptance is B = ω·C.
// Returns C; d2_mm out.
double tee_capacitance_f(double w_main_mm, double w_branch_mm, const board::Substrate& sub,
                         double& d2_mm) {
  const LineFigures main = hammerstad_jensen(w_main_mm / sub.h_mm, sub.er);
  const LineFigures branch = hammerstad_jensen(w_branch_mm / sub.h_mm, sub.er);
  // Equivalent parallel-plate widths, D = η0·h/(√εeff·Z0).
  const double d_main = ETA0_OHM * sub.h_mm / (std::sqrt(main.eeff) * main.z0_ohm);
  const double d_branch = ETA0_OHM * sub.h_mm / (std::sqrt(branch.eeff) * branch.z0_ohm);
  const double r = main.z0_ohm / branch.z0_ohm;
  d2_mm = d_main * (0.5 - r * (0.05 + 0.7 * std::exp(-1.6 * r) - 0.17 * std::log(r)));
  const double da_mm = 0.055 * d_branch * r;  // the main arms' shift
  // B = 5.5·(D/λ)·(εr+2)/εr/Z2·(da/D2)·(1 + 0.9·ln r − 4.4·e^(−1.3r) − 20·(Z2/η0)²),
  // λ = c0/(√εeff·f): B/ω is a capacitance.
  const double shape = 1.0 + 0.9 * std::log(r) - 4.4 * std::exp(-1.3 * r) -
                       20.0 * (branch.z0_ohm / ETA0_OHM) * (branch.z0_ohm / ETA0_OHM);
  return 5.5 * (d_main * 1e-3) * std::sqrt(main.eeff) / (2.0 * std::numbers::pi * C0_M_PER_S) *
         (sub.er + 2.0) / sub.er / branch.z0_ohm * (da_mm / d_branch) * shape;
}

}  // namespace

double via_inductance_nh(double h_mm, double r_mm) {
  const double root = std::sqrt(r_mm * r_mm + h_mm * h_mm);
  return MU0_OVER_2PI_NH_PER_MM * (h_mm * std::log((h_mm + root) / r_mm) + 1.5 * (r_mm - root));
}

double via_mutual_nh(double h_mm, double s_mm) {
  const double q = h_mm / s_mm;
  return MU0_OVER_2PI_NH_PER_MM *
         (h_mm * std::log(q + std::sqrt(1.0 + q * q)) - std::sqrt(h_mm * h_mm + s_mm * s_mm) + s_mm);
}

double open_end_extension_mm(double w_mm, double h_mm, double er) {
  const double u = w_mm / h_mm;
  const double e = hammerstad_jensen(u, er).eeff;
  const double e81 = std::pow(e, 0.81), u8544 = std::pow(u, 0.8544);
  const double xi1 = 0.434907 * (e81 + 0.26) / (e81 - 0.189) * (u8544 + 0.236) / (u8544 + 0.87);
  const double xi2 = 1.0 + std::pow(u, 0.371) / (2.358 * er + 1.0);
  const double xi3 = 1.0 + 0.5274 * std::atan(0.084 * std::pow(u, 1.9413 / xi2)) / std::pow(e, 0.9236);
  const double xi4 = 1.0 + 0.0377 * std::atan(0.067 * std::pow(u, 1.456)) *
                               (6.0 - 5.0 * std::exp(0.036 * (1.0 - er)));
  const double xi5 = 1.0 - 0.218 * std::exp(-7.5 * u);
  return h_mm * xi1 * xi3 * xi5 / xi4;
}

LineSection microstrip_section(double w_mm, double length_mm, const board::Substrate& sub) {
  const LineFigures f = hammerstad_jensen(w_mm / sub.h_mm, sub.er);
  return {f.z0_ohm, f.eeff, length_mm * 1e-3};
}

BoardElements board_elements(const board::BoardGeometry& g, const AnalysisSettings& settings) {
  BoardElements e;
  const board::Substrate& sub = g.substrate;
  const board::FilterLayout& lay = g.layout;
  const std::size_t n = g.strips.size();
  e.short_h = via_row_h(g, sub.h_mm);
  const double via_nh = via_inductance_nh(sub.h_mm, g.via_drill_mm / 2.0);
  const std::vector<double> end_pf = end_capacitances_pf(settings.correction, lay.width_mm);
  for (std::size_t k = 0; k < n; ++k) {
    const board::Rect& s = g.strips[k];
    const board::CapSite& c = g.caps[k];
    StripEnds end;
    const double share_lo = k + 1 < n ? 0.5 * (g.strips[k + 1].x1_mm + s.x0_mm) : g.ground_bar.x0_mm;
    const double share_hi = k > 0 ? 0.5 * (s.x1_mm + g.strips[k - 1].x0_mm) : g.ground_bar.x1_mm;
    const double row_y = g.bar_vias.empty() ? g.ground_bar.cy_mm() : g.bar_vias.front().y_mm;
    end.bar = microstrip_section(share_hi - share_lo, g.bar_edge_y_mm - row_y, sub);
    e.short_h(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k)) += inductance_per_m(end.bar) * end.bar.length_m;
    // The step from the strip to its land: the wider line's open end over
    // the part of its width the narrower one leaves (the step's
    // first-order model, T. C. Edwards, "Foundations for Microstrip Circuit
    // Design", 2nd ed., §5.3).
    const double w_strip = s.width_mm(), w_land = c.strip_land.width_mm();
    const double wide = std::max(w_strip, w_land), narrow = std::min(w_strip, w_land);
    const LineSection wide_line = microstrip_section(wide, 0.0, sub);
    end.step_f = end_capacitance_f(open_end_extension_mm(wide, sub.h_mm, sub.er) * (1.0 - narrow / wide),
                                   wide_line);
    const double half_land = c.strip_land.height_mm() / 2.0;
    end.land = microstrip_section(w_land, half_land, sub);
    end.stub = microstrip_section(w_land, half_land + open_end_extension_mm(w_land, sub.h_mm, sub.er), sub);
    const LineSection ret = microstrip_section(c.ground_land.width_mm(), c.via.y_mm - c.ground_land.cy_mm(), sub);
    end.return_h = inductance_per_m(ret) * ret.length_m + via_nh * 1e-9;
    if (k < end_pf.size()) end.step_f += end_pf[k] * 1e-12;
    end.cs_f = lay.cs_of(static_cast<int>(k)) * 1e-12;
    if (!settings.lossless && std::isfinite(settings.cap_q) && settings.cap_q > 0.0 &&
        settings.cap_q_at_mhz > 0.0)
      end.cs_g_s = 2.0 * std::numbers::pi * settings.cap_q_at_mhz * 1e6 * end.cs_f / settings.cap_q;
    e.ends.push_back(end);
  }
  const board::Feed* feeds[2] = {&g.input, &g.output};
  for (int p = 0; p < 2; ++p) {
    const board::Feed& f = *feeds[p];
    FeedElements& fe = e.port[p];
    fe.line = f.strip - 1;
    fe.tap_m = (f.tap_mm + settings.correction.tap_shift_mm[p]) * 1e-3;
    fe.r_ohm = f.r_ohm;
    const double w_strip = g.strips[static_cast<std::size_t>(fe.line)].width_mm();
    const double w_feed = f.copper.height_mm();
    double d2_mm = 0.0;
    fe.tee_f = tee_capacitance_f(w_strip, w_feed, sub, d2_mm);
    // From the junction to the board edge: Hammerstad's branch line of
    // w_strip/2 − d2 (the junction lies d2 from the strip's centre line)
    // to the strip's edge, then the feed as drawn.
    fe.feed = microstrip_section(w_feed, std::max(0.0, f.copper.width_mm() + w_strip / 2.0 - d2_mm), sub);
  }
  e.esl_h = settings.cs_esl_nh.value_or(board::typical_esl_nh(g.options.cap)) * 1e-9;
  return e;
}

double cs_series_inductance_h(double w_mm, double length_mm, const board::Substrate& sub,
                              const AnalysisSettings& settings) {
  if (settings.model == Model::lines) return 0.0;
  board::FilterLayout one;
  one.width_mm = {w_mm};
  one.length_mm = length_mm;
  one.tap_h1_mm = one.tap_hn_mm = length_mm / 2.0;
  const board::BoardGeometry g = board::build_geometry(one, sub, settings.board);
  const BoardElements e = board_elements(g, settings);
  return e.ends.empty() ? 0.0 : e.esl_h + e.ends[0].return_h;
}

namespace {

// The products of the small solves, written out: std::complex's operator*
// checks every product for a NaN from infinities, which keeps the loops
// scalar.
inline cd mul(cd a, cd b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
// y[i] −= x[i]·s for i in [from, to).
inline void subtract_scaled(cd* y, const cd* x, cd s, Eigen::Index from, Eigen::Index to) {
  double* yd = reinterpret_cast<double*>(y);
  const double* xd = reinterpret_cast<const double*>(x);
  const double sr = s.real(), si = s.imag();
  for (Eigen::Index i = from; i < to; ++i) {
    const double xr = xd[2 * i], xi = xd[2 * i + 1];
    yd[2 * i] -= xr * sr - xi * si;
    yd[2 * i + 1] -= xr * si + xi * sr;
  }
}

// LU factors with partial pivoting of one row's block, n×n and small: the
// pivot is the entry of largest squared magnitude (the same choice as by
// magnitude), and its reciprocal is kept for the solves.
class BlockLu {
 public:
  void factor(MatrixXcd& a) {
    const Eigen::Index n = a.rows();
    lu_ = &a;
    perm_.resize(static_cast<std::size_t>(n));
    inv_pivot_.resize(n);
    for (Eigen::Index k = 0; k < n; ++k) {
      Eigen::Index p = k;
      double best = std::norm(a(k, k));
      for (Eigen::Index i = k + 1; i < n; ++i)
        if (const double m = std::norm(a(i, k)); m > best) {
          best = m;
          p = i;
        }
      perm_[static_cast<std::size_t>(k)] = p;
      if (p != k) a.row(k).swap(a.row(p));
      const cd inv = best > 0.0 ? reciprocal(a(k, k)) : cd(std::numeric_limits<double>::infinity());
      inv_pivot_(k) = inv;
      for (Eigen::Index i = k + 1; i < n; ++i) a(i, k) = mul(a(i, k), inv);
      for (Eigen::Index j = k + 1; j < n; ++j) subtract_scaled(a.col(j).data(), a.col(k).data(), a(k, j), k + 1, n);
    }
  }
  // b ← A⁻¹·b, in place, for any number of columns.
  template <typename Mat>
  void solve(Mat& b) const {
    const MatrixXcd& a = *lu_;
    const Eigen::Index n = a.rows();
    for (Eigen::Index k = 0; k < n; ++k)
      if (const Eigen::Index p = perm_[static_cast<std::size_t>(k)]; p != k) b.row(k).swap(b.row(p));
    for (Eigen::Index c = 0; c < b.cols(); ++c) {
      cd* x = &b(0, c);
      for (Eigen::Index k = 0; k + 1 < n; ++k)  // a column of the coupling is zero above its row
        if (x[k] != 0.0) subtract_scaled(x, a.col(k).data(), x[k], k + 1, n);
      for (Eigen::Index k = n - 1; k >= 0; --k) {
        x[k] = mul(x[k], inv_pivot_(k));
        subtract_scaled(x, a.col(k).data(), x[k], 0, k);
      }
    }
  }

 private:
  const MatrixXcd* lu_ = nullptr;
  std::vector<Eigen::Index> perm_;
  VectorXcd inv_pivot_;
};

// What the rows of nodes along the strips are, and everything of the board
// that does not depend on the frequency.
struct BoardRows {
  BoardElements el;
  std::vector<double> heights;  // [0] the bar's edge ... [rows − 1] the strips' ends
  std::array<int, 2> port_row{};
  Eigen::MatrixXd short_inv_h;  // L⁻¹ of the short
  Eigen::MatrixXcd y_short_h;   // −j·L⁻¹, times ω = the short's admittance
  std::optional<CoupledEnds> ends;  // the end regions coupled (settings.coupled_ends)
};

BoardRows board_rows(const board::BoardGeometry& g, const AnalysisSettings& settings) {
  const board::FilterLayout& lay = g.layout;
  BoardRows b;
  b.el = board_elements(g, settings);
  // Rows of nodes: the bar's edge, the taps, the strips' ends; heights
  // closer than a millionth of the length are one, as in the lines model.
  const double len_m = lay.length_mm * 1e-3, merge_m = 1e-6 * len_m;
  const auto snap = [&](double h) {
    h = std::clamp(h, 0.0, len_m);
    return h <= merge_m ? 0.0 : (h >= len_m - merge_m ? len_m : h);
  };
  std::array<double, 2> tap_m{snap(b.el.port[0].tap_m), snap(b.el.port[1].tap_m)};
  if (std::abs(tap_m[1] - tap_m[0]) <= merge_m) tap_m[1] = tap_m[0];
  b.heights = {0.0, len_m, tap_m[0], tap_m[1]};
  std::sort(b.heights.begin(), b.heights.end());
  b.heights.erase(std::unique(b.heights.begin(), b.heights.end()), b.heights.end());
  for (int p = 0; p < 2; ++p)
    b.port_row[p] = static_cast<int>(std::find(b.heights.begin(), b.heights.end(), tap_m[p]) - b.heights.begin());
  // (jω·L)⁻¹ = −j·L⁻¹/ω.
  b.short_inv_h = b.el.short_h.inverse();
  b.y_short_h = cd(0.0, -1.0) * b.short_inv_h.cast<cd>();
  if (settings.coupled_ends) {
    b.ends.emplace(g, b.el, end_matrices(g));
    if (!b.ends->ok()) b.ends.reset();
  }
  return b;
}

// The buffers of one sweep, kept from one frequency to the next.
struct RowWork {
  std::vector<MatrixXcd> diag;
  std::vector<VectorXcd> coth, csch;  // [r]: the section below row r
  std::vector<BlockLu> lu;
  std::vector<Eigen::Matrix<cd, Eigen::Dynamic, 2>> u;
  MatrixXcd x;                 // a row's block solved against the next row's coupling
  MatrixXcd top;               // diag(Y) of the open ends times T
  MatrixXcd t_short, yi_short, short_t;  // the T and Ym⁻¹ of Ym⁻¹·L⁻¹·T, and that
  VectorXcd y_top;
};

// The board's S at one frequency, the lines set to it.
Eigen::Matrix2cd board_point(const BoardRows& b, const CoupledLines& lines, double f, RowWork& w) {
  const BoardElements& el = b.el;
  const int rows = static_cast<int>(b.heights.size());
  const double omega = 2.0 * std::numbers::pi * f;
  const MatrixXcd& t_m = lines.t();
  const MatrixXcd& yi = lines.ym_inv();
  const Eigen::Index n = t_m.rows();
  for (int r = 1; r < rows; ++r) lines.section(b.heights[r] - b.heights[r - 1], w.coth[r], w.csch[r]);
  for (int r = 0; r < rows; ++r) {
    w.diag[r].setZero(n, n);
    if (r > 0) w.diag[r].diagonal() += w.coth[r];
    if (r + 1 < rows) w.diag[r].diagonal() += w.coth[r + 1];
    w.u[r].setZero(n, 2);  // the right-hand sides, then the solution
  }
  // In the lines' modal terms (CoupledLines): every section is diagonal,
  // the lumped elements at a row are Ym⁻¹·Y·T, the sources Ym⁻¹·I.
  // The short as drawn: the bar's sections and the via row, one
  // inductance matrix at the strips' bottom ends. Without loss T and Ym⁻¹
  // stay the same over the sweep, and so does Ym⁻¹·L⁻¹·T.
  if (w.t_short.rows() != n || w.t_short != t_m || w.yi_short != yi) {
    w.t_short = t_m;
    w.yi_short = yi;
    w.short_t.noalias() = yi.lazyProduct(b.y_short_h.lazyProduct(t_m));
  }
  w.diag[0].noalias() += (1.0 / omega) * w.short_t;
  // The capacitor as mounted, on every strip.
  for (Eigen::Index k = 0; k < n; ++k) {
    const StripEnds& e = el.ends[static_cast<std::size_t>(k)];
    cd y_cs = 0.0;
    if (e.cs_f > 0.0)
      y_cs = reciprocal(reciprocal(cd(e.cs_g_s, omega * e.cs_f)) + cd(0.0, omega * (el.esl_h + e.return_h)));
    const cd y_land_end = y_cs + input_admittance(e.stub, f, 0.0);
    w.y_top(k) = cd(0.0, omega * e.step_f) + input_admittance(e.land, f, y_land_end);
  }
  // The end regions coupled (CoupledEnds): the top row's admittance is a
  // full N×N matrix in place of diag(y_top).
  if (b.ends)
    w.top.noalias() = b.ends->top_admittance(f) * t_m;
  else
    w.top.noalias() = w.y_top.asDiagonal() * t_m;
  w.diag[rows - 1].noalias() += yi.lazyProduct(w.top);
  // The ports behind their feeds, as Norton sources at the taps: with
  // the feed's ABCD from the connector to the tap and a 1 V source behind
  // R, the tap sees the current 1/(B + R·D) in the admittance
  // (A + R·C)/(B + R·D), and the junction's capacitance.
  std::array<Eigen::Matrix2cd, 2> t;
  std::array<cd, 2> inv_den;
  for (int p = 0; p < 2; ++p) {
    const FeedElements& fe = el.port[p];
    t[p] = abcd(fe.feed, f);
    inv_den[p] = reciprocal(t[p](0, 1) + fe.r_ohm * t[p](1, 1));
    const cd y_port = (t[p](0, 0) + fe.r_ohm * t[p](1, 0)) * inv_den[p] + cd(0.0, omega * fe.tee_f);
    MatrixXcd& d = w.diag[b.port_row[p]];
    for (Eigen::Index j = 0; j < n; ++j) {
      const cd yt = mul(y_port, t_m(fe.line, j));
      for (Eigen::Index i = 0; i < n; ++i) d(i, j) += mul(yi(i, fe.line), yt);
    }
    w.u[b.port_row[p]].col(p) += yi.col(fe.line) * inv_den[p];
  }
  // Block elimination along the rows (block Thomas; the blocks between
  // rows are −csch, diagonal), then back.
  for (int r = 0; r < rows; ++r) {
    if (r > 0) {
      // X = A⁻¹·[csch | b] of the row below.
      if (w.x.rows() != n || w.x.cols() != n + 2) w.x.resize(n, n + 2);
      w.x.leftCols(n) = w.csch[r].asDiagonal();
      w.x.rightCols(2) = w.u[r - 1];
      w.lu[r - 1].solve(w.x);
      w.diag[r].noalias() -= w.csch[r].asDiagonal() * w.x.leftCols(n);
      w.u[r].noalias() += w.csch[r].asDiagonal() * w.x.rightCols(2);
    }
    w.lu[r].factor(w.diag[r]);
  }
  w.lu[rows - 1].solve(w.u[rows - 1]);
  for (int r = rows - 2; r >= 0; --r) {
    w.u[r].noalias() += w.csch[r + 1].asDiagonal() * w.u[r + 1];
    w.lu[r].solve(w.u[r]);
  }
  // Connector voltages V1 = A·V2 + B·I2, I2 = I_N − Y·V2 at each tap, for
  // a 1 V source at port q; S from power waves on real references.
  Eigen::Matrix2cd s;
  for (int q = 0; q < 2; ++q) {
    for (int p = 0; p < 2; ++p) {
      const FeedElements& fe = el.port[p];
      const cd v_tap = t_m.row(fe.line).transpose().cwiseProduct(w.u[b.port_row[p]].col(q)).sum();
      const cd i_tap = (p == q ? inv_den[p] : 0.0) - (t[p](0, 0) + fe.r_ohm * t[p](1, 0)) * inv_den[p] * v_tap;
      const cd v_conn = t[p](0, 0) * v_tap + t[p](0, 1) * i_tap;
      s(p, q) = p == q ? 2.0 * v_conn - 1.0 : 2.0 * v_conn * std::sqrt(el.port[q].r_ohm / el.port[p].r_ohm);
    }
  }
  return s;
}

}  // namespace

namespace {

// The mutual capacitance of each neighbouring pair of Maxwell's matrix c
// times scale[i], each strip's capacitance to ground kept: C(i,j) = −Cm(i,j)
// off the diagonal, C(i,i) the capacitance to ground plus every Cm(i,j).
void scale_mutual(Eigen::MatrixXd& c, const std::vector<double>& scale) {
  for (Eigen::Index i = 0; i + 1 < c.rows(); ++i) {
    const double extra = (scale[static_cast<std::size_t>(i)] - 1.0) * -c(i, i + 1);
    c(i, i + 1) -= extra;
    c(i + 1, i) -= extra;
    c(i, i) += extra;
    c(i + 1, i + 1) += extra;
  }
}

std::vector<double> pair_scales(const std::optional<GapLaw>& law, const std::vector<double>& list,
                                const std::vector<double>& gap_mm, double h_mm) {
  if (!law) return list;
  std::vector<double> out;
  for (double s : gap_mm) out.push_back(law->at(s, h_mm));
  return out;
}

}  // namespace

std::vector<double> end_capacitances_pf(const BoardCorrection& c, const std::vector<double>& width_mm) {
  std::vector<double> out = c.end_pf;
  if (c.end_width_mm.size() == out.size() && width_mm.size() == out.size())
    for (std::size_t i = 0; i < out.size(); ++i)
      if (c.end_width_mm[i] > 0.0) out[i] *= width_mm[i] / c.end_width_mm[i];
  return out;
}

double GapLaw::at(double gap_mm, double h_mm) const {
  // Held to 0.25-4, where a scale still means a coupling of the same kind.
  return std::clamp(1.0 + a * std::pow(std::max(gap_mm, 1e-3) / std::max(h_mm, 1e-3), b), 0.25, 4.0);
}

std::vector<double> coupling_scales(const BoardCorrection& c, const std::vector<double>& gap_mm, double h_mm) {
  return pair_scales(c.coupling_law, c.coupling_scale, gap_mm, h_mm);
}

std::vector<double> electric_scales(const BoardCorrection& c, const std::vector<double>& gap_mm, double h_mm) {
  return pair_scales(c.electric_law, c.electric_scale, gap_mm, h_mm);
}

CapacitanceMatrices coupling_scaled(const CapacitanceMatrices& m, const std::vector<double>& scale) {
  return coupling_scaled(m, scale, {});
}

CapacitanceMatrices coupling_scaled(const CapacitanceMatrices& m, const std::vector<double>& scale,
                                    const std::vector<double>& electric) {
  const Eigen::Index n = m.c_f_per_m.rows();
  const std::size_t pairs = n < 2 ? 0 : static_cast<std::size_t>(n - 1);
  const bool both = scale.size() == pairs && pairs > 0, apart = electric.size() == pairs && pairs > 0;
  if (!both && !apart) return m;
  CapacitanceMatrices out = m;
  std::vector<double> magnetic = both ? scale : std::vector<double>(pairs, 1.0), substrate = magnetic;
  if (apart)
    for (std::size_t i = 0; i < pairs; ++i) substrate[i] *= electric[i];
  scale_mutual(out.c_f_per_m, substrate);
  scale_mutual(out.c_air_f_per_m, magnetic);
  return out;
}

struct BoardNetwork::Impl {
  SParameters empty;  // the ports' references, no frequencies
  bool refused = true;
  std::optional<BoardRows> rows;
  std::optional<CoupledLines> lines;
  RowWork work;
  std::optional<LosslessBoardPoint> real;  // without any loss
  long general_points = 0;
};

BoardNetwork::BoardNetwork(const board::BoardGeometry& g, const CapacitanceMatrices& matrices,
                           const AnalysisSettings& settings, BoardSolve solve)
    : impl_(std::make_unique<Impl>()) {
  const board::FilterLayout& lay = g.layout;
  Impl& b = *impl_;
  b.empty.z1_ohm = lay.r_source_ohm;
  b.empty.z2_ohm = lay.r_load_ohm;
  b.refused = !check_network_input(lay, matrices).empty() || g.strips.empty();
  if (b.refused) return;
  b.rows.emplace(board_rows(g, settings));
  const BoardCorrection& c = settings.correction;
  b.lines.emplace(lay, g.substrate,
                  coupling_scaled(matrices, coupling_scales(c, lay.gap_mm, g.substrate.h_mm),
                                  electric_scales(c, lay.gap_mm, g.substrate.h_mm)),
                  settings);
  const std::size_t rows = b.rows->heights.size();
  RowWork& w = b.work;
  w.diag.resize(rows);
  w.coth.resize(rows);
  w.csch.resize(rows);
  w.lu.resize(rows);
  w.u.resize(rows);
  w.y_top.resize(lay.n());
  bool lossless = b.lines->lossless().has_value();
  for (const StripEnds& e : b.rows->el.ends) lossless = lossless && e.cs_g_s == 0.0;
  // The real solve holds the ends strip by strip; coupled ends take the general one.
  if (lossless && solve == BoardSolve::fastest && !b.rows->ends)
    b.real.emplace(b.rows->el, b.rows->heights, b.rows->port_row, b.rows->short_inv_h, *b.lines->lossless());
}

BoardNetwork::~BoardNetwork() = default;

SParameters BoardNetwork::sparameters(const std::vector<double>& f_hz) {
  Impl& b = *impl_;
  SParameters out = b.empty;
  if (b.refused) return out;
  out.f_hz = f_hz;
  out.s.reserve(f_hz.size());
  Eigen::Matrix2cd s;
  for (double f : f_hz) {
    if (b.real && b.real->s_at(f, s)) {
      out.s.push_back(s);
      continue;
    }
    b.lines->set_frequency(f);
    out.s.push_back(board_point(*b.rows, *b.lines, f, b.work));
    ++b.general_points;
  }
  return out;
}

long BoardNetwork::general_points() const { return impl_->general_points; }

bool ends_coupled(const board::BoardGeometry& g, const AnalysisSettings& settings) {
  return settings.model == Model::board && settings.coupled_ends && !g.strips.empty() &&
         board_rows(g, settings).ends.has_value();
}

SParameters board_sparameters(const board::BoardGeometry& g, const CapacitanceMatrices& matrices,
                              const std::vector<double>& f_hz, const AnalysisSettings& settings) {
  return BoardNetwork(g, matrices, settings).sparameters(f_hz);
}

SParameters model_sparameters(const board::FilterLayout& layout, const board::Substrate& sub,
                              const CapacitanceMatrices& matrices, const std::vector<double>& f_hz,
                              const AnalysisSettings& settings) {
  if (settings.model == Model::lines) return filter_sparameters(layout, sub, matrices, f_hz, settings);
  if (!check_network_input(layout, matrices).empty()) {
    SParameters out;
    out.z1_ohm = layout.r_source_ohm;
    out.z2_ohm = layout.r_load_ohm;
    return out;
  }
  return board_sparameters(board::build_geometry(layout, sub, settings.board), matrices, f_hz, settings);
}

const char* model_name(Model model) { return model == Model::lines ? "lines" : "board"; }

}  // namespace analysis
