/*
 * Evaluates closed-form fits for the static impedance and effective permittivity of a single
 * microstrip line and of a symmetric pair, with every length given in slab heights. The single
 * line is computed in air first, then corrected for the slab and, if asked, for strip thickness.
 * The pair starts from the zero-thickness single line and bends its figures by the gap. Widths and
 * gaps must be positive, since they are divisors and arguments of logarithms.
 */
#include "analysis/closed_forms.h"

#include <cmath>
#include <numbers>

namespace analysis {
namespace {

using std::exp;
using std::log;
using std::pow;
using std::sqrt;

// Hammerstad-Jensen, eq. (1)-(2): the impedance of the line in air.
double z01_air(double u) {
  // f runs from 6 for a narrow strip to 2π for a wide one.
  const double f = 6.0 + (2.0 * std::numbers::pi - 6.0) * exp(-pow(30.666 / u, 0.7528));
  return ETA0_OHM / (2.0 * std::numbers::pi) * log(f / u + sqrt(1.0 + 4.0 / (u * u)));
}

// Hammerstad-Jensen, eq. (3)-(5): the effective permittivity.
double eeff_hj(double u, double er) {
  const double u4 = u * u * u * u;
  const double a = 1.0 + log((u4 + (u / 52.0) * (u / 52.0)) / (u4 + 0.432)) / 49.0 +
                   log(1.0 + pow(u / 18.1, 3.0)) / 18.7;
  const double b = 0.564 * pow((er - 0.9) / (er + 3.0), 0.053);
  // Tends to (er + 1)/2 for a narrow strip and to er for a wide one; er = 1 gives exactly 1.
  return (er + 1.0) / 2.0 + (er - 1.0) / 2.0 * pow(1.0 + 10.0 / u, -a * b);
}

}  // namespace

LineFigures hammerstad_jensen(double u, double er, double t_h) {
  // Zero thickness needs its own branch: du1 below would become 0 times infinity, which is NaN.
  if (t_h <= 0.0) {
    const double e = eeff_hj(u, er);
    return {z01_air(u) / sqrt(e), e};
  }
  // Thickness, eq. (6)-(8): the width grows by du1 in air and by dur on the slab.
  const double coth = 1.0 / std::tanh(sqrt(6.517 * u));
  const double du1 = t_h / std::numbers::pi *
                     log(1.0 + 4.0 * std::numbers::e / (t_h * coth * coth));
  // At er = 1 this equals du1, so ratio is 1 and the permittivity stays 1.
  const double dur = 0.5 * (1.0 + 1.0 / std::cosh(sqrt(er - 1.0))) * du1;
  const double u1 = u + du1;
  const double ur = u + dur;
  const double ratio = z01_air(u1) / z01_air(ur);
  const double e = eeff_hj(ur, er) * ratio * ratio;
  // The impedance takes the permittivity without ratio², so that z0·√eeff equals z01_air(u1), the
  // thick strip's impedance in air.
  return {z01_air(ur) / sqrt(eeff_hj(ur, er)), e};
}

CoupledFigures kirschning_jansen(double u, double g, double er) {
  const LineFigures single = hammerstad_jensen(u, er);
  const double e0 = single.eeff;
  const double zl = single.z0_ohm;

  // Even mode, eq. (3): the single-line formula at the modified width v.
  const double v = u * (20.0 + g * g) / (10.0 + g * g) + g * exp(-g);
  const double ee = eeff_hj(v, er);

  // Odd mode, eq. (4).
  const double ao = 0.7287 * (e0 - (er + 1.0) / 2.0) * (1.0 - exp(-0.179 * u));
  const double bo = 0.747 * er / (0.15 + er);
  const double co = bo - (bo - 0.207) * exp(-0.414 * u);
  const double d_o = 0.593 + 0.694 * exp(-0.562 * u);
  // The exponential fades with growing g, leaving the single line's e0.
  const double eo = ((er + 1.0) / 2.0 + ao - e0) * exp(-co * pow(g, d_o)) + e0;

  // Impedances, eq. (5)-(6).
  const double q1 = 0.8695 * pow(u, 0.194);
  const double q2 = 1.0 + 0.7519 * g + 0.189 * pow(g, 2.31);
  const double q3 = 0.1975 + pow(16.6 + pow(8.4 / g, 6.0), -0.387) +
                    log(pow(g, 10.0) / (1.0 + pow(g / 3.4, 10.0))) / 241.0;
  const double q4 = 2.0 * q1 / (q2 * (exp(-g) * pow(u, q3) + (2.0 - exp(-g)) * pow(u, -q3)));
  const double q5 = 1.794 + 1.14 * log(1.0 + 0.638 / (g + 0.517 * pow(g, 2.43)));
  const double q6 = 0.2305 + log(pow(g, 10.0) / (1.0 + pow(g / 5.8, 10.0))) / 281.3 +
                    log(1.0 + 0.598 * pow(g, 1.154)) / 5.1;
  const double q7 = (10.0 + 190.0 * g * g) / (1.0 + 82.3 * g * g * g);
  const double q8 = exp(-6.5 - 0.95 * log(g) - pow(g / 0.15, 5.0));
  const double q9 = log(q7) * (q8 + 1.0 / 16.5);
  // The exp(log(u)·...) term is u to the power q6·u^(-q9). Dividing by q2, which grows with g,
  // lets the coupling fade.
  const double q10 = (q2 * q4 - q5 * exp(log(u) * q6 * pow(u, -q9))) / q2;

  CoupledFigures out;
  out.eeff_e = ee;
  out.eeff_o = eo;
  // With q4 and q10 near 0 and equal permittivities, both modes fall back to zl.
  out.z0e_ohm = zl * sqrt(e0 / ee) / (1.0 - zl * sqrt(e0) * q4 / ETA0_OHM);
  out.z0o_ohm = zl * sqrt(e0 / eo) / (1.0 - zl * sqrt(e0) * q10 / ETA0_OHM);
  return out;
}

}  // namespace analysis
