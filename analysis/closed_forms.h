// Closed-form quasi-static models of microstrip, the references the field solver
// and the accurate method are checked against.
#pragma once

namespace analysis {

// Free-space wave impedance, ohms.
inline constexpr double ETA0_OHM = 376.730313668;

struct LineFigures {
  double z0_ohm = 0.0;
  double eeff = 0.0;
};

// A single microstrip line of normalised width u = w/h on a slab of relative
// permittivity er; t_h the strip thickness in h (0 = zero thickness).
// E. Hammerstad and Ø. Jensen, "Accurate models for microstrip computer-aided
// design", IEEE MTT-S Int. Microwave Symp. Digest, 1980, pp. 407-409.
LineFigures hammerstad_jensen(double u, double er, double t_h = 0.0);

struct CoupledFigures {
  double z0e_ohm = 0.0, z0o_ohm = 0.0;
  double eeff_e = 0.0, eeff_o = 0.0;
};

// A symmetric pair of zero-thickness microstrip lines, normalised width u = w/h and
// gap g = s/h, static (low-frequency) even and odd modes.
// M. Kirschning and R. H. Jansen, "Accurate wide-range design equations for the
// frequency-dependent characteristic of parallel coupled microstrip lines", IEEE
// Trans. MTT-32, no. 1, 1984, pp. 83-90 (with the single line of Hammerstad-Jensen).
// Stated range: 0.1 <= u <= 10, 0.1 <= g <= 10, 1 <= er <= 18.
CoupledFigures kirschning_jansen(double u, double g, double er);

}  // namespace analysis
