// A direct solver for the symmetric positive definite system of a five-point
// stencil on a tensor grid, as the cross-section's finite volumes make it:
// nested dissection by grid lines (George 1973) and a multifrontal Cholesky
// factorisation with dense fronts (Duff & Reid 1983; Liu, SIAM Review 34, 1992).
//
// On a 2-D grid of n unknowns nested dissection needs O(n^1.5) flops against the
// minimum-degree orderings' more, and its fronts are dense blocks, which the dense
// kernels (Eigen's LLT, triangular solves and rank updates) run vectorised, some
// five times faster than a column-by-column sparse factorisation.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Dense>

namespace analysis {

// The grid's nodes, row by row (node = j * nx + i); `unknown[node]` is the node's
// index among the unknowns (0, 1, ..., each once), or -1 for a node held at a given
// potential. A pattern out of that shape factorises nothing.
struct GridPattern {
  int nx = 0, ny = 0;
  std::vector<int> unknown;
};

// The matrix of a pattern: `face[node]` is the weight of the node's face to its east
// neighbour (i + 1, j), `face[nx * ny + node]` that of its face to the north
// (i, j + 1); `diagonal[u]` is unknown u's diagonal entry. The entry between two
// unknowns on a face is minus the face's weight.
struct GridMatrix {
  std::vector<double> face;
  std::vector<double> diagonal;
};

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

class GridCholesky {
 public:
  // The elimination of the pattern's unknowns (the dissection tree and the fronts'
  // index lists), a function of the pattern alone: remembered for the last few
  // patterns of the whole process and shared by every solver of the same pattern,
  // whatever its thread and its values.
  explicit GridCholesky(const GridPattern& pattern);
  ~GridCholesky();
  GridCholesky(const GridCholesky&) = delete;
  GridCholesky& operator=(const GridCholesky&) = delete;

  // False when the matrix is not positive definite or does not fit the pattern.
  bool factorize(const GridMatrix& a);
  // The same, and b = L^-1 b (as forward_solve does) in the same sweep over the
  // fronts, each front's share while its columns are still in the cache; b all NaN
  // when the factorisation fails or b has not one row per unknown.
  bool factorize(const GridMatrix& a, RowMajorMatrix& b);
  // b = L^-1 b as factorize(a, b) makes it, without keeping L: each front's columns
  // live in a scratch block only while their share of the pass is done, so the
  // factor never goes out to memory. For b^T A^-1 b = (L^-1 b)^T (L^-1 b) alone;
  // solve and forward_solve afterwards give NaN, as after no factorisation.
  bool forward_eliminate(const GridMatrix& a, RowMajorMatrix& b);
  // x = A^-1 b for every column of b (one row per unknown), in place, in one pass
  // over the factor for all the columns; NaN without a successful factorize.
  void solve(RowMajorMatrix& b) const;
  // y = L^-1 b, A = L L^T, in place: for b^T A^-1 b = y^T y.
  void forward_solve(RowMajorMatrix& b) const;

  // The arithmetic, counted as a sparse Cholesky of the factor's nonzeros counts it
  // (a column with c entries below its diagonal costs c(c + 3) flops; each
  // right-hand side 2 flops an entry of L, going and coming).
  double factor_flops() const;
  double solve_flops(int rhs) const;
  double forward_solve_flops(int rhs) const;
  // The flops the last factorize(a, b) spent on b: forward_solve_flops(b.cols())
  // less the fronts it skipped, those on whose rows b was still zero.
  double forward_flops_done() const { return forward_flops_; }
  long factor_nonzeros() const;  // below the diagonal

  struct Symbolic;

 private:
  bool factor(const GridMatrix& a, RowMajorMatrix* rhs, bool keep);

  std::shared_ptr<const Symbolic> symbolic_;
  // Every front's columns of L, dense, one after another; the stack of update
  // matrices; the update of the front at hand, its columns when L is not kept,
  // and its rows of the right-hand sides. Kept from one factorisation to the next.
  std::unique_ptr<double[]> factor_, stack_, update_, front_work_, rhs_work_;
  std::size_t factor_room_ = 0, stack_room_ = 0, update_room_ = 0, front_work_room_ = 0,
              rhs_work_room_ = 0;
  bool factored_ = false;
  double forward_flops_ = 0.0;
};

}  // namespace analysis
