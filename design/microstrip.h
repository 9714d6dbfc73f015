// A single microstrip line on a thin-conductor substrate, and the elementary
// functions the design equations share.
#pragma once

namespace lorvexad {

// Width of a microstrip line of impedance z0_ohm on a substrate of relative
// permittivity er and thickness h_mm, with its effective permittivity.
// Quasi-static, zero strip thickness, no dispersion. Results in this order:
// eps_eff, then width_mm (in the unit of h_mm). Needs z0_ohm > 0, h_mm > 0.
void synthesize_microstrip(double er, double h_mm, double z0_ohm,
                           double& eps_eff, double& width_mm);

double tangent(double x);  // sin x / cos x
double csch(double x);     // 2 / (e^x - e^-x)
double coth(double x);     // (e^x + e^-x) / (e^x - e^-x)

}  // namespace lorvexad
