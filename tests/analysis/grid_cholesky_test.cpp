// The grid's direct solver against Eigen's sparse Cholesky (SimplicialLLT, a separate
// implementation) on the same assembled matrix. Both are backward-stable
// factorisations of well-conditioned matrices (diagonally dominant, condition below
// about 1e4 here), so the solutions agree to rounding: 1e-10 relative.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <gtest/gtest.h>

#include "analysis/grid_cholesky.h"

namespace analysis {
namespace {

struct Case {
  std::string name;
  int nx, ny;
  bool held_ring;                        // the outermost nodes held, as the far boundary
  std::vector<std::vector<int>> held;    // boxes {i0, i1, j0, j1} of held nodes (strips)
};

GridPattern pattern_of(const Case& c) {
  GridPattern p{c.nx, c.ny, std::vector<int>(static_cast<std::size_t>(c.nx) * c.ny, 0)};
  for (int j = 0; j < c.ny; ++j)
    for (int i = 0; i < c.nx; ++i) {
      bool held = c.held_ring && (i == 0 || j == 0 || i == c.nx - 1 || j == c.ny - 1);
      for (const auto& b : c.held) held = held || (i >= b[0] && i < b[1] && j >= b[2] && j < b[3]);
      p.unknown[static_cast<std::size_t>(j) * c.nx + i] = held ? -1 : 0;
    }
  int u = 0;
  for (int& k : p.unknown)
    if (k == 0) k = u++;
  return p;
}

// Face weights spread over two decades, as a graded mesh's are; each unknown's
// diagonal is the sum of its faces (held neighbours included) plus `shift`.
GridMatrix matrix_of(const GridPattern& p, unsigned seed, double shift) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> weight(0.1, 10.0);
  const std::size_t nn = p.unknown.size();
  GridMatrix a{std::vector<double>(2 * nn, 0.0), {}};
  for (double& w : a.face) w = weight(rng);
  int unknowns = 0;
  for (int u : p.unknown) unknowns += u >= 0;
  a.diagonal.assign(static_cast<std::size_t>(unknowns), shift);
  for (int j = 0; j < p.ny; ++j)
    for (int i = 0; i < p.nx; ++i) {
      const std::size_t n = static_cast<std::size_t>(j) * p.nx + i;
      if (p.unknown[n] < 0) continue;
      double& d = a.diagonal[p.unknown[n]];
      if (i + 1 < p.nx) d += a.face[n];
      if (i > 0) d += a.face[n - 1];
      if (j + 1 < p.ny) d += a.face[nn + n];
      if (j > 0) d += a.face[nn + n - p.nx];
    }
  return a;
}

Eigen::SparseMatrix<double> assembled(const GridPattern& p, const GridMatrix& a) {
  std::vector<Eigen::Triplet<double>> t;
  const std::size_t nn = p.unknown.size();
  for (int j = 0; j < p.ny; ++j)
    for (int i = 0; i < p.nx; ++i) {
      const std::size_t n = static_cast<std::size_t>(j) * p.nx + i;
      const int u = p.unknown[n];
      if (u < 0) continue;
      t.emplace_back(u, u, a.diagonal[u]);
      if (i + 1 < p.nx && p.unknown[n + 1] >= 0) {
        t.emplace_back(u, p.unknown[n + 1], -a.face[n]);
        t.emplace_back(p.unknown[n + 1], u, -a.face[n]);
      }
      if (j + 1 < p.ny && p.unknown[n + p.nx] >= 0) {
        t.emplace_back(u, p.unknown[n + p.nx], -a.face[nn + n]);
        t.emplace_back(p.unknown[n + p.nx], u, -a.face[nn + n]);
      }
    }
  Eigen::SparseMatrix<double> m(static_cast<Eigen::Index>(a.diagonal.size()),
                                static_cast<Eigen::Index>(a.diagonal.size()));
  m.setFromTriplets(t.begin(), t.end());
  return m;
}

double relative_error(const Eigen::MatrixXd& got, const Eigen::MatrixXd& want) {
  return (got - want).norm() / want.norm();
}

// Sections the cross-section meets: the far wall held, strips held along a row
// or as blocks, a single column of unknowns, no held node at all (shifted to be
// definite), a held line cutting the grid in two, and a grid large enough for
// fronts past the small-front size and a deep dissection.
TEST(GridCholeskyTest, SolvesAsTheSparseReferenceDoes) {
  const std::vector<Case> cases = {
      {"ring", 7, 6, true, {}},
      {"strips", 31, 9, true, {{5, 12, 4, 5}, {15, 22, 4, 6}}},
      {"one_column", 3, 14, true, {}},
      {"nothing_held", 5, 5, false, {}},
      {"cut_in_two", 12, 7, true, {{6, 7, 0, 7}}},
      {"wide", 140, 26, true, {{20, 40, 8, 9}, {50, 70, 8, 9}, {80, 100, 8, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GridPattern p = pattern_of(c);
    GridCholesky chol(p);
    // Two matrices on one solver: the second factorisation must not see the first.
    for (unsigned seed : {1u, 2u}) {
      const GridMatrix a = matrix_of(p, seed, c.held_ring ? 0.0 : 0.5);
      const Eigen::SparseMatrix<double> m = assembled(p, a);
      ASSERT_TRUE(chol.factorize(a));
      Eigen::SimplicialLLT<Eigen::SparseMatrix<double>> ref(m);
      ASSERT_EQ(ref.info(), Eigen::Success);

      RowMajorMatrix b = RowMajorMatrix::Random(m.rows(), 3);
      const Eigen::MatrixXd want = ref.solve(Eigen::MatrixXd(b));
      RowMajorMatrix x = b;
      chol.solve(x);
      EXPECT_LT(relative_error(x, want), 1e-10);

      RowMajorMatrix y = b;  // b^T A^-1 b from the forward pass alone
      chol.forward_solve(y);
      const Eigen::MatrixXd quad = Eigen::MatrixXd(b).transpose() * want;
      EXPECT_LT(relative_error(y.transpose() * y, quad), 1e-10);

      // The same pass inside the factorisation: on these right-hand sides, nonzero
      // on every front's rows, it does every front's share.
      y = b;
      ASSERT_TRUE(chol.factorize(a, y));
      EXPECT_LT(relative_error(y.transpose() * y, quad), 1e-10);
      EXPECT_DOUBLE_EQ(chol.forward_flops_done(), chol.forward_solve_flops(3));

      // Right-hand sides on a few neighbouring unknowns only, as a strip's faces
      // make them: the fronts away from them are skipped, not dropped. Without the
      // factor kept, as the cross-section solves them.
      RowMajorMatrix sparse = RowMajorMatrix::Zero(m.rows(), 2);
      const Eigen::Index at = m.rows() / 3;
      sparse.block(at, 0, std::min<Eigen::Index>(4, m.rows() - at), 2).setConstant(1.5);
      sparse(m.rows() - 1, 1) = -0.5;
      const Eigen::MatrixXd dense_sparse = Eigen::MatrixXd(sparse);
      const Eigen::MatrixXd sparse_quad = dense_sparse.transpose() * ref.solve(dense_sparse);
      ASSERT_TRUE(chol.forward_eliminate(a, sparse));
      EXPECT_LT(relative_error(sparse.transpose() * sparse, sparse_quad), 1e-10);
      EXPECT_LE(chol.forward_flops_done(), chol.forward_solve_flops(2));
      x = b;
      chol.solve(x);
      EXPECT_TRUE(x.array().isNaN().all()) << "no factor kept to solve with";
    }
  }
}

TEST(GridCholeskyTest, RefusesWhatItCannotFactor) {
  const GridPattern p = pattern_of({"ring", 9, 8, true, {}});
  GridCholesky chol(p);
  GridMatrix a = matrix_of(p, 3, 0.0);
  a.diagonal[a.diagonal.size() / 2] = -1.0;  // indefinite
  EXPECT_FALSE(chol.factorize(a));
  RowMajorMatrix x = RowMajorMatrix::Ones(static_cast<Eigen::Index>(a.diagonal.size()), 2);
  chol.solve(x);
  EXPECT_TRUE(x.array().isNaN().all()) << "a failed factorisation must not give numbers";
  RowMajorMatrix y = RowMajorMatrix::Ones(static_cast<Eigen::Index>(a.diagonal.size()), 2);
  EXPECT_FALSE(chol.factorize(a, y));
  EXPECT_TRUE(y.array().isNaN().all()) << "nor a failed one with its forward pass";
  y.setOnes();
  EXPECT_FALSE(chol.forward_eliminate(a, y));
  EXPECT_TRUE(y.array().isNaN().all());
  RowMajorMatrix short_rhs = RowMajorMatrix::Ones(static_cast<Eigen::Index>(a.diagonal.size()) - 1, 2);
  EXPECT_FALSE(chol.factorize(matrix_of(p, 3, 0.0), short_rhs)) << "a right-hand side too short";
  EXPECT_TRUE(short_rhs.array().isNaN().all());

  GridMatrix wrong = matrix_of(p, 3, 0.0);
  wrong.diagonal.pop_back();
  EXPECT_FALSE(chol.factorize(wrong));
  wrong = matrix_of(p, 3, 0.0);
  wrong.face.resize(wrong.face.size() / 2);
  EXPECT_FALSE(chol.factorize(wrong));
  EXPECT_TRUE(chol.factorize(matrix_of(p, 3, 0.0))) << "a good matrix after a bad one";

  GridPattern twice = p;  // an unknown numbered twice, another never
  const auto node = static_cast<std::size_t>(2 * p.nx + 2);
  twice.unknown[node] = twice.unknown[node + 1];
  EXPECT_FALSE(GridCholesky(twice).factorize(matrix_of(p, 3, 0.0)));
  GridPattern short_grid = p;
  short_grid.unknown.pop_back();
  EXPECT_FALSE(GridCholesky(short_grid).factorize(matrix_of(p, 3, 0.0)));
}

}  // namespace
}  // namespace analysis
