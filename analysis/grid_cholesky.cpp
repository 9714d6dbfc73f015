#include "analysis/grid_cholesky.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace analysis {

// One front of the multifrontal elimination: the unknowns it eliminates (a box of
// the grid at a leaf, a separating grid line above), then its border (the unknowns
// next to its box, eliminated by its ancestors). Its dense matrix gathers the
// original entries of its eliminated rows and the update matrices of its children,
// which live on their borders, all of them inside this front.
struct GridCholesky::Symbolic {
  struct Entry {
    int row, col;  // in the front, row > col
    int face;      // index into GridMatrix::face
  };
  struct Front {
    std::vector<int> vars;       // unknowns: the eliminated first, then the border
    int eliminated = 0;
    std::vector<int> children;   // fronts, all before this one
    std::vector<int> in_parent;  // position of each border unknown in the parent's vars
    std::vector<Entry> entries;  // original off-diagonal entries assembled here
    std::size_t factor_at = 0;   // where its columns of L start in the factor
  };
  GridPattern pattern;
  std::vector<Front> fronts;  // children before parents; the last is the root
  long unknowns = 0;
  double flops = 0.0;
  long nonzeros = 0;
  // Sizes of the factor (every front's columns, dense), of the deepest stack of
  // waiting update matrices and of the largest front.
  std::size_t factor_size = 0, stack_size = 0, work_size = 0;
};

namespace {

using Symbolic = GridCholesky::Symbolic;

// A box of at most this many nodes is a leaf, eliminated as one dense block: small
// enough that its dense factor costs little more than its sparse one.
#ifndef LEAF
#define LEAF 16
#endif
constexpr int LEAF_NODES = LEAF;

class Dissection {
 public:
  explicit Dissection(const GridPattern& p) : p_(p), pos_(count_unknowns(p), -1) {
    node_of_.assign(pos_.size(), -1);
    for (std::size_t n = 0; n < p.unknown.size(); ++n)
      if (p.unknown[n] >= 0) node_of_[p.unknown[n]] = static_cast<int>(n);
  }

  Symbolic run() {
    Symbolic s;
    s.pattern = p_;
    s.unknowns = static_cast<long>(pos_.size());
    box(0, p_.nx, 0, p_.ny, s.fronts);
    for (Symbolic::Front& f : s.fronts) finish(f, s);
    std::size_t stack = 0;
    std::vector<std::size_t> pushed;  // the update sizes on the stack
    for (Symbolic::Front& f : s.fronts) {
      const std::size_t n = f.vars.size(), e = static_cast<std::size_t>(f.eliminated);
      f.factor_at = s.factor_size;
      s.factor_size += n * e;
      s.work_size = std::max(s.work_size, n * n);
      for (std::size_t c = 0; c < f.children.size(); ++c) {
        stack -= pushed.back();
        pushed.pop_back();
      }
      pushed.push_back((n - e) * (n - e));
      stack += pushed.back();
      s.stack_size = std::max(s.stack_size, stack);
    }
    return s;
  }

 private:
  static std::size_t count_unknowns(const GridPattern& p) {
    return static_cast<std::size_t>(
        std::count_if(p.unknown.begin(), p.unknown.end(), [](int u) { return u >= 0; }));
  }
  int unknown(int i, int j) const {
    if (i < 0 || j < 0 || i >= p_.nx || j >= p_.ny) return -1;
    return p_.unknown[static_cast<std::size_t>(j) * p_.nx + i];
  }
  void add(int i, int j, std::vector<int>& to) const {
    if (const int u = unknown(i, j); u >= 0) to.push_back(u);
  }

  // The fronts of box [i0, i1) x [j0, j1), appended children first; the index of
  // its own front, or -1 when it holds no unknown.
  int box(int i0, int i1, int j0, int j1, std::vector<Symbolic::Front>& fronts) {
    if (i0 >= i1 || j0 >= j1) return -1;
    Symbolic::Front f;
    if ((i1 - i0) * (j1 - j0) <= LEAF_NODES) {
      for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) add(i, j, f.vars);
      if (f.vars.empty()) return -1;
    } else if (i1 - i0 >= j1 - j0) {  // cut across the longer side
      const int mid = (i0 + i1) / 2;
      for (int c : {box(i0, mid, j0, j1, fronts), box(mid + 1, i1, j0, j1, fronts)})
        if (c >= 0) f.children.push_back(c);
      for (int j = j0; j < j1; ++j) add(mid, j, f.vars);
    } else {
      const int mid = (j0 + j1) / 2;
      for (int c : {box(i0, i1, j0, mid, fronts), box(i0, i1, mid + 1, j1, fronts)})
        if (c >= 0) f.children.push_back(c);
      for (int i = i0; i < i1; ++i) add(i, mid, f.vars);
    }
    f.eliminated = static_cast<int>(f.vars.size());
    for (int j = j0; j < j1; ++j) {
      add(i0 - 1, j, f.vars);
      add(i1, j, f.vars);
    }
    for (int i = i0; i < i1; ++i) {
      add(i, j0 - 1, f.vars);
      add(i, j1, f.vars);
    }
    if (f.vars.empty()) return -1;
    fronts.push_back(std::move(f));
    return static_cast<int>(fronts.size()) - 1;
  }

  // The front's original entries, its children's places in it, and its arithmetic.
  void finish(Symbolic::Front& f, Symbolic& s) {
    for (std::size_t k = 0; k < f.vars.size(); ++k) pos_[f.vars[k]] = static_cast<int>(k);
    for (int c : f.children) {
      Symbolic::Front& child = s.fronts[c];
      for (std::size_t k = child.eliminated; k < child.vars.size(); ++k)
        child.in_parent.push_back(pos_[child.vars[k]]);
    }
    const int nn = p_.nx * p_.ny;
    for (int k = 0; k < f.eliminated; ++k) {
      const int at = node_of_[f.vars[k]];
      const int i = at % p_.nx, j = at / p_.nx;
      const std::pair<int, int> nb[] = {{unknown(i + 1, j), at},
                                        {unknown(i - 1, j), at - 1},
                                        {unknown(i, j + 1), nn + at},
                                        {unknown(i, j - 1), nn + at - p_.nx}};
      for (const auto& [u, face] : nb) {
        if (u < 0 || pos_[u] < 0) continue;  // held, or eliminated below
        const int q = pos_[u];
        if (q < f.eliminated && q < k) continue;  // taken from the other side
        f.entries.push_back({std::max(k, q), std::min(k, q), face});
      }
    }
    for (int v : f.vars) pos_[v] = -1;
    const double e = f.eliminated, b = static_cast<double>(f.vars.size()) - e;
    for (int k = 0; k < f.eliminated; ++k) {
      const double c = e - 1 - k + b;
      s.flops += c * (c + 3.0);
      s.nonzeros += static_cast<long>(c);
    }
  }

  const GridPattern& p_;
  std::vector<int> pos_;    // an unknown's place in the front being finished, else -1
  std::vector<int> node_of_;  // an unknown's node
};

// The eliminations of the last few patterns of the process, the most recent first,
// behind a lock held only to look up and to insert. Two threads that miss at once
// both build it; the second finds it there and uses the first one's.
class RememberedEliminations {
 public:
  std::shared_ptr<const Symbolic> get(const GridPattern& p) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (auto s = find(p)) return s;
    }
    auto built = std::make_shared<const Symbolic>(Dissection(p).run());
    const std::lock_guard<std::mutex> lock(mutex_);
    if (auto s = find(p)) return s;
    if (entries_.size() == REMEMBERED) entries_.pop_back();
    entries_.insert(entries_.begin(), built);
    return built;
  }

 private:
  // An optimisation loop meets the fine mesh's three levels, the coarse mesh's
  // two, and those of the lone pairs it sizes gaps on, each mesh moving its cell
  // counts now and then: room for all of them and more.
  static constexpr std::size_t REMEMBERED = 32;
  std::shared_ptr<const Symbolic> find(const GridPattern& p) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const GridPattern& q = (*it)->pattern;
      if (q.nx == p.nx && q.ny == p.ny && q.unknown == p.unknown) {
        std::rotate(entries_.begin(), it, it + 1);
        return entries_.front();
      }
    }
    return nullptr;
  }
  std::mutex mutex_;
  std::vector<std::shared_ptr<const Symbolic>> entries_;
};

RememberedEliminations& remembered() {
  static RememberedEliminations r;
  return r;
}

}  // namespace

GridCholesky::GridCholesky(const GridPattern& pattern)
    : symbolic_(remembered().get(pattern)) {}

GridCholesky::~GridCholesky() = default;

bool GridCholesky::factorize(const GridMatrix& a) {
  using Map = Eigen::Map<Eigen::MatrixXd>;
  const Symbolic& s = *symbolic_;
  const std::size_t nn = static_cast<std::size_t>(s.pattern.nx) * s.pattern.ny;
  factor_.clear();
  if (a.face.size() != 2 * nn || a.diagonal.size() != static_cast<std::size_t>(s.unknowns))
    return false;
  factor_.resize(s.factor_size);
  // The children's update matrices wait on a stack: a front's children are the
  // last ones pushed before it.
  std::vector<double> stack(s.stack_size), work(s.work_size);
  std::size_t top = 0;
  for (const Symbolic::Front& front : s.fronts) {
    const Eigen::Index n = static_cast<Eigen::Index>(front.vars.size()), e = front.eliminated,
                       b = n - e;
    Map f(work.data(), n, n);  // lower triangle used
    f.setZero();
    for (Eigen::Index k = 0; k < e; ++k) f(k, k) = a.diagonal[front.vars[k]];
    for (const Symbolic::Entry& en : front.entries) f(en.row, en.col) -= a.face[en.face];
    for (auto c = front.children.rbegin(); c != front.children.rend(); ++c) {
      const std::vector<int>& at = s.fronts[*c].in_parent;
      const Eigen::Index m = static_cast<Eigen::Index>(at.size());
      top -= static_cast<std::size_t>(m * m);
      const double* u = stack.data() + top;
      for (Eigen::Index q = 0; q < m; ++q) {
        const int pq = at[q];
        for (Eigen::Index r = q; r < m; ++r) {
          const int pr = at[r];
          f(std::max(pr, pq), std::min(pr, pq)) += u[q * m + r];
        }
      }
    }
    if (e > 0) {
      Eigen::Ref<Eigen::MatrixXd> lee = f.topLeftCorner(e, e);
      const Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> llt(lee);
      if (llt.info() != Eigen::Success) {
        factor_.clear();
        return false;
      }
      if (b > 0) {
        auto lbe = f.bottomLeftCorner(b, e);
        llt.matrixU().solveInPlace<Eigen::OnTheRight>(lbe);  // L_BE = F_BE L_EE^-T
        f.bottomRightCorner(b, b).selfadjointView<Eigen::Lower>().rankUpdate(lbe, -1.0);
      }
      Map(factor_.data() + front.factor_at, n, e) = f.leftCols(e);
    }
    if (b > 0) {
      Map(stack.data() + top, b, b) = f.bottomRightCorner(b, b);
      top += static_cast<std::size_t>(b * b);
    }
  }
  return true;
}

void GridCholesky::solve(RowMajorMatrix& x) const {
  using Map = Eigen::Map<const Eigen::MatrixXd>;
  const Symbolic& s = *symbolic_;
  const Eigen::Index m = x.cols();
  RowMajorMatrix y, z;
  auto gather = [&](const int* vars, Eigen::Index count, RowMajorMatrix& to) {
    to.resize(count, m);
    for (Eigen::Index k = 0; k < count; ++k)
      std::copy_n(x.data() + vars[k] * m, m, to.data() + k * m);
  };
  for (const Symbolic::Front& front : s.fronts) {  // L y = b
    const Eigen::Index e = front.eliminated, b = static_cast<Eigen::Index>(front.vars.size()) - e;
    if (e == 0) continue;
    const Map l(factor_.data() + front.factor_at, e + b, e);
    gather(front.vars.data(), e, y);
    l.topRows(e).triangularView<Eigen::Lower>().solveInPlace(y);
    for (Eigen::Index k = 0; k < e; ++k)
      std::copy_n(y.data() + k * m, m, x.data() + front.vars[k] * m);
    if (b > 0) {
      z.noalias() = l.bottomRows(b) * y;
      for (Eigen::Index k = 0; k < b; ++k) {
        double* to = x.data() + front.vars[e + k] * m;
        const double* from = z.data() + k * m;
        for (Eigen::Index c = 0; c < m; ++c) to[c] -= from[c];
      }
    }
  }
  for (auto it = s.fronts.rbegin(); it != s.fronts.rend(); ++it) {  // L^T x = y
    const Symbolic::Front& front = *it;
    const Eigen::Index e = front.eliminated, b = static_cast<Eigen::Index>(front.vars.size()) - e;
    if (e == 0) continue;
    const Map l(factor_.data() + front.factor_at, e + b, e);
    gather(front.vars.data(), e, y);
    if (b > 0) {
      gather(front.vars.data() + e, b, z);
      y.noalias() -= l.bottomRows(b).transpose() * z;
    }
    l.topRows(e).triangularView<Eigen::Lower>().transpose().solveInPlace(y);
    for (Eigen::Index k = 0; k < e; ++k)
      std::copy_n(y.data() + k * m, m, x.data() + front.vars[k] * m);
  }
}

double GridCholesky::factor_flops() const { return symbolic_->flops; }

double GridCholesky::solve_flops(int rhs) const {
  return 4.0 * static_cast<double>(symbolic_->nonzeros) * rhs;
}

long GridCholesky::factor_nonzeros() const { return symbolic_->nonzeros; }

}  // namespace analysis
