#include "accurate/field_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace accurate {

FieldModel::Key FieldModel::key_of(const Geometry& geo) {
  Key k = geo.width_mm;
  k.insert(k.end(), geo.gap_mm.begin(), geo.gap_mm.end());
  return k;
}

analysis::CapacitanceMatrices FieldModel::coarse(const Geometry& geo) {
  Key k = key_of(geo);
  if (const auto it = coarse_kept_.find(k); it != coarse_kept_.end()) return it->second;
  ++coarse_solves_;
  analysis::CapacitanceMatrices m = analysis::solve_cross_section(section(geo), analysis::coarse_mesh());
  if (coarse_kept_.size() >= COARSE_KEPT) {
    coarse_kept_.erase(coarse_order_.front());
    coarse_order_.pop_front();
  }
  coarse_kept_.emplace(k, m);
  coarse_order_.push_back(std::move(k));
  return m;
}

analysis::CapacitanceMatrices FieldModel::fine(const Geometry& geo) {
  Key k = key_of(geo);
  if (const auto it = fine_kept_.find(k); it != fine_kept_.end()) return it->second;
  ++fine_solves_;
  analysis::CapacitanceMatrices m = analysis::solve_cross_section(section(geo), analysis::fine_mesh());
  fine_kept_.emplace(std::move(k), m);
  return m;
}

analysis::CapacitanceMatrices FieldModel::set_correction(const Geometry& geo) {
  analysis::CapacitanceMatrices f = fine(geo);
  set_correction(f, geo);
  return f;
}

void FieldModel::set_correction(const analysis::CapacitanceMatrices& f, const Geometry& geo) {
  const analysis::CapacitanceMatrices c = coarse(geo);
  delta_ = f.c_f_per_m - c.c_f_per_m;
  delta_air_ = f.c_air_f_per_m - c.c_air_f_per_m;
}

analysis::CapacitanceMatrices FieldModel::corrected(analysis::CapacitanceMatrices m) const {
  if (delta_.rows() == m.c_f_per_m.rows()) {
    m.c_f_per_m += delta_;
    m.c_air_f_per_m += delta_air_;
  }
  return m;
}

analysis::CrossSection FieldModel::section(const Geometry& geo) const {
  analysis::CrossSection xs;
  xs.er = substrate_.er;
  xs.h_mm = substrate_.h_mm;
  xs.t_mm = substrate_.copper_um / 1000.0;
  xs.width_mm = geo.width_mm;
  xs.gap_mm = geo.gap_mm;
  return xs;
}

Eigen::MatrixXd LocalMatrix::eval(const Eigen::VectorXd& dx) const {
  Eigen::MatrixXd m = at;
  for (Eigen::Index a = 0; a < at.rows(); ++a)
    for (Eigen::Index b = 0; b < at.cols(); ++b) {
      double d = 0.0;
      for (std::size_t j = 0; j < slope.size(); ++j) d += slope[j](a, b) * dx[static_cast<Eigen::Index>(j)];
      m(a, b) = logged(at, a, b) ? at(a, b) * std::exp(std::clamp(d, -3.0, 3.0)) : at(a, b) + d;
    }
  return m;
}

namespace {

Eigen::MatrixXd slope(const Eigen::MatrixXd& m0, const Eigen::MatrixXd& m1, double h) {
  Eigen::MatrixXd d(m0.rows(), m0.cols());
  for (Eigen::Index a = 0; a < m0.rows(); ++a)
    for (Eigen::Index b = 0; b < m0.cols(); ++b)
      d(a, b) = (LocalMatrix::logged(m0, a, b) && m1(a, b) < 0.0)
                    ? std::log(m1(a, b) / m0(a, b)) / h
                    : (m1(a, b) - m0(a, b)) / h;
  return d;
}

}  // namespace

LocalModel::LocalModel(FieldModel& field, const Shape& sh, const Eigen::VectorXd& x,
                       const Eigen::VectorXd& lo, const Eigen::VectorXd& hi)
    : x0_(x.head(sh.geometric())) {
  const Geometry geo = geometry_of(sh, x);
  const analysis::CapacitanceMatrices c0 = field.coarse(geo);
  fine_ = field.corrected(c0);
  c_.at = fine_.c_f_per_m;
  air_.at = fine_.c_air_f_per_m;
  constexpr double H = 0.02;  // 2 % in width or gap
  for (int j = 0; j < sh.geometric(); ++j) {
    if (lo[j] >= hi[j]) {
      c_.slope.push_back(Eigen::MatrixXd::Zero(c0.c_f_per_m.rows(), c0.c_f_per_m.cols()));
      air_.slope.push_back(c_.slope.back());
      continue;
    }
    Eigen::VectorXd xj = x;
    xj[j] += (x[j] + H > hi[j]) ? -H : H;
    const analysis::CapacitanceMatrices cj = field.coarse(geometry_of(sh, xj));
    const double h = xj[j] - x[j];
    c_.slope.push_back(slope(c0.c_f_per_m, cj.c_f_per_m, h));
    air_.slope.push_back(slope(c0.c_air_f_per_m, cj.c_air_f_per_m, h));
  }
}

LocalModel LocalModel::moved_to(FieldModel& field, const Shape& sh, const Eigen::VectorXd& x) const {
  LocalModel m = *this;
  m.x0_ = x.head(sh.geometric());
  m.fine_ = field.corrected(geometry_of(sh, x));
  m.c_.at = m.fine_.c_f_per_m;
  m.air_.at = m.fine_.c_air_f_per_m;
  return m;
}

analysis::CapacitanceMatrices LocalModel::at(const Eigen::VectorXd& x) const {
  const Eigen::VectorXd dx = x.head(x0_.size()) - x0_;
  if (dx.cwiseAbs().maxCoeff() == 0.0) return fine_;
  return {c_.eval(dx), air_.eval(dx)};
}

}  // namespace accurate
