#include "analysis/grid_cholesky.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
  // Sizes of the factor (every front's columns, dense) and of the deepest stack of
  // waiting update matrices (packed lower triangles); the largest border, front and
  // number of eliminated unknowns.
  std::size_t factor_size = 0, stack_size = 0, max_border = 0, max_front = 0,
              max_eliminated = 0;
};

namespace {

using Symbolic = GridCholesky::Symbolic;

// An update matrix waits on the stack as its lower triangle, column after column.
std::size_t packed_size(std::size_t b) { return b * (b + 1) / 2; }

// A box of at most this many nodes is a leaf, eliminated as one dense block: small
// enough that its dense factor costs little more than its sparse one.
constexpr int LEAF_NODES = 8;
// A separating line is sought within an eighth of the box's length of its middle.
constexpr int CUT_REACH = 8;

class Dissection {
 public:
  explicit Dissection(const GridPattern& p) : p_(p), pos_(count_unknowns(p), -1) {
    node_of_.assign(pos_.size(), -1);
    for (std::size_t n = 0; n < p.unknown.size(); ++n) {
      const int u = p.unknown[n];
      if (u >= 0 && static_cast<std::size_t>(u) < node_of_.size() && node_of_[u] < 0)
        node_of_[u] = static_cast<int>(n);
    }
  }

  Symbolic run() {
    Symbolic s;
    s.pattern = p_;
    s.unknowns = -1;  // a pattern out of shape: nothing will factorise on it
    if (!well_formed()) return s;
    s.unknowns = static_cast<long>(pos_.size());
    box(0, p_.nx, 0, p_.ny, s.fronts);
    // Each child's border in the order of its parent's front (top down), so that
    // its update matrix adds onto the parent's lower triangle as it stands.
    for (std::size_t t = s.fronts.size(); t-- > 0;) {
      const Symbolic::Front& f = s.fronts[t];
      for (std::size_t k = 0; k < f.vars.size(); ++k) pos_[f.vars[k]] = static_cast<int>(k);
      for (int c : f.children) {
        std::vector<int>& v = s.fronts[c].vars;
        std::sort(v.begin() + s.fronts[c].eliminated, v.end(),
                  [&](int a, int b) { return pos_[a] < pos_[b]; });
      }
      for (int v : f.vars) pos_[v] = -1;
    }
    for (Symbolic::Front& f : s.fronts) finish(f, s);
    // The update matrices wait on a stack; a front's own replaces its children's.
    std::size_t stack = 0;
    std::vector<std::size_t> pushed;  // the update sizes on the stack
    for (Symbolic::Front& f : s.fronts) {
      const std::size_t n = f.vars.size(), e = static_cast<std::size_t>(f.eliminated);
      f.factor_at = s.factor_size;
      s.factor_size += n * e;
      s.max_border = std::max(s.max_border, n - e);
      s.max_front = std::max(s.max_front, n);
      s.max_eliminated = std::max(s.max_eliminated, e);
      for (std::size_t c = 0; c < f.children.size(); ++c) {
        stack -= pushed.back();
        pushed.pop_back();
      }
      pushed.push_back(packed_size(n - e));
      stack += pushed.back();
      s.stack_size = std::max(s.stack_size, stack);
    }
    return s;
  }

 private:
  // The grid's size matches its nodes, and the unknowns are numbered 0, 1, ... once each.
  bool well_formed() const {
    if (p_.nx < 1 || p_.ny < 1 ||
        p_.unknown.size() != static_cast<std::size_t>(p_.nx) * static_cast<std::size_t>(p_.ny))
      return false;
    return std::none_of(node_of_.begin(), node_of_.end(), [](int n) { return n < 0; });
  }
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

  int line_unknowns(int i0, int i1, int j0, int j1) const {
    int count = 0;
    for (int j = j0; j < j1; ++j)
      for (int i = i0; i < i1; ++i) count += unknown(i, j) >= 0;
    return count;
  }
  // The separating line of [lo, hi): of the lines in its middle, the one with the
  // fewest unknowns (a line along a strip, whose nodes are held), the nearest to
  // the middle among equals.
  template <typename Count>
  static int cut(int lo, int hi, Count unknowns_on) {
    const int mid = (lo + hi) / 2, reach = (hi - lo) / CUT_REACH;
    int best = mid, fewest = unknowns_on(mid);
    for (int d = 1; d <= reach; ++d)
      for (int at : {mid - d, mid + d}) {
        if (at <= lo || at >= hi - 1) continue;
        if (const int c = unknowns_on(at); c < fewest) {
          best = at;
          fewest = c;
        }
      }
    return best;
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
      const int mid = cut(i0, i1, [&](int i) { return line_unknowns(i, i + 1, j0, j1); });
      for (int c : {box(i0, mid, j0, j1, fronts), box(mid + 1, i1, j0, j1, fronts)})
        if (c >= 0) f.children.push_back(c);
      for (int j = j0; j < j1; ++j) add(mid, j, f.vars);
    } else {
      const int mid = cut(j0, j1, [&](int j) { return line_unknowns(i0, i1, j, j + 1); });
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

// The rows `vars` of x, in that order.
void gather(const RowMajorMatrix& x, const int* vars, Eigen::Index count, RowMajorMatrix& to) {
  const Eigen::Index m = x.cols();
  to.resize(count, m);
  for (Eigen::Index k = 0; k < count; ++k)
    std::copy_n(x.data() + vars[k] * m, m, to.data() + k * m);
}

RememberedEliminations& remembered() {
  static RememberedEliminations r;
  return r;
}

}  // namespace

GridCholesky::GridCholesky(const GridPattern& pattern)
    : symbolic_(remembered().get(pattern)) {}

GridCholesky::~GridCholesky() = default;

namespace {

// A front this small costs more in the dense kernels' set-up than in arithmetic:
// it is eliminated column by column (right-looking) instead.
constexpr std::size_t SMALL_FRONT = 48;

// u -= P P^T for the K columns of P (b rows, K consecutive columns of the factor,
// n apart): one pass over u's lower triangle (b x b, column-major).
template <int K>
void border_update(const double* p, std::size_t n, double* u, std::size_t b) {
  const double *p0 = p, *p1 = p + (K > 1 ? n : 0), *p2 = p + (K > 2 ? 2 * n : 0),
               *p3 = p + (K > 3 ? 3 * n : 0);
  for (std::size_t j = 0; j < b; ++j) {
    double* uj = u + j * b;
    const double f0 = p0[j], f1 = K > 1 ? p1[j] : 0.0, f2 = K > 2 ? p2[j] : 0.0,
                 f3 = K > 3 ? p3[j] : 0.0;
    for (std::size_t i = j; i < b; ++i) {
      if constexpr (K == 4)
        uj[i] -= (f0 * p0[i] + f1 * p1[i]) + (f2 * p2[i] + f3 * p3[i]);
      else if constexpr (K == 3)
        uj[i] -= (f0 * p0[i] + f1 * p1[i]) + f2 * p2[i];
      else if constexpr (K == 2)
        uj[i] -= f0 * p0[i] + f1 * p1[i];
      else
        uj[i] -= f0 * p0[i];
    }
  }
}

// The partial Cholesky factorisation of a small front: its e eliminated columns
// l (n x e, column-major, lower), right-looking, then the border's update
// u -= L_B L_B^T (b x b, lower; L_B the border's rows of l), up to four columns of
// L_B to a pass over u. Plain loops: on these short columns they beat the dense
// kernels' set-up.
bool small_front(double* l, double* u, std::size_t n, std::size_t e) {
  for (std::size_t k = 0; k < e; ++k) {
    double* lk = l + k * n;
    if (!(lk[k] > 0.0)) return false;
    const double d = std::sqrt(lk[k]);
    lk[k] = d;
    const double inverse = 1.0 / d;
    for (std::size_t i = k + 1; i < n; ++i) lk[i] *= inverse;
    for (std::size_t j = k + 1; j < e; ++j) {  // the eliminated columns to its right
      double* lj = l + j * n;
      const double f = lk[j];
      for (std::size_t i = j; i < n; ++i) lj[i] -= f * lk[i];
    }
  }
  const std::size_t b = n - e;
  std::size_t k = 0;
  for (; k + 4 <= e; k += 4) border_update<4>(l + k * n + e, n, u, b);
  switch (e - k) {
    case 3: border_update<3>(l + k * n + e, n, u, b); break;
    case 2: border_update<2>(l + k * n + e, n, u, b); break;
    case 1: border_update<1>(l + k * n + e, n, u, b); break;
    default: break;
  }
  return true;
}

// Room for `size` doubles, kept from one factorisation to the next.
void grow(std::unique_ptr<double[]>& buffer, std::size_t& room, std::size_t size) {
  if (room >= size) return;
  buffer.reset(new double[size]);  // every entry is set before it is read
  room = size;
}

// y = L_EE^-1 y for the e rows of y (m columns, row-major), then x_B -= L_BE y on
// the border's rows of x: a front's share of the forward pass, column by column.
// M is m when it is known at compile time (the loops over the columns then unroll
// into vector instructions), 0 for any other m.
template <std::size_t M>
void small_forward(const double* l, std::size_t n, std::size_t e, const int* border,
                   double* y, double* x, std::size_t m_any) {
  const std::size_t m = M > 0 ? M : m_any;
  for (std::size_t c = 0; c < e; ++c) {
    const double* lc = l + c * n;
    double* yc = y + c * m;
    const double inverse = 1.0 / lc[c];
    for (std::size_t t = 0; t < m; ++t) yc[t] *= inverse;
    for (std::size_t r = c + 1; r < e; ++r) {
      double* yr = y + r * m;
      for (std::size_t t = 0; t < m; ++t) yr[t] -= lc[r] * yc[t];
    }
    for (std::size_t k = 0; e + k < n; ++k) {
      double* row = x + static_cast<std::size_t>(border[k]) * m;
      for (std::size_t t = 0; t < m; ++t) row[t] -= lc[e + k] * yc[t];
    }
  }
}

void small_forward(const double* l, std::size_t n, std::size_t e, const int* border,
                   double* y, double* x, std::size_t m) {
  switch (m) {  // the cross-section's right-hand sides: one per strip, 1 to 8
    case 1: return small_forward<1>(l, n, e, border, y, x, m);
    case 2: return small_forward<2>(l, n, e, border, y, x, m);
    case 3: return small_forward<3>(l, n, e, border, y, x, m);
    case 4: return small_forward<4>(l, n, e, border, y, x, m);
    case 5: return small_forward<5>(l, n, e, border, y, x, m);
    case 6: return small_forward<6>(l, n, e, border, y, x, m);
    case 7: return small_forward<7>(l, n, e, border, y, x, m);
    case 8: return small_forward<8>(l, n, e, border, y, x, m);
    default: return small_forward<0>(l, n, e, border, y, x, m);
  }
}

// Front `front`'s share of L y = b: its eliminated rows of x solved with L_EE,
// then taken off its border's rows with L_BE. `y` holds n x m (row-major): the
// eliminated rows, then the border's.
// The flops it took (2 an entry of L for each column of x; none when skipped).
double forward_front(const Symbolic::Front& front, const double* l, RowMajorMatrix& x,
                     double* y) {
  using ConstMap = Eigen::Map<const Eigen::MatrixXd>;
  using RowMap = Eigen::Map<RowMajorMatrix>;
  const std::size_t n = front.vars.size(), e = static_cast<std::size_t>(front.eliminated),
                    b = n - e, m = static_cast<std::size_t>(x.cols());
  bool zero = true;
  for (std::size_t k = 0; k < e; ++k) {
    const double* row = x.data() + static_cast<std::size_t>(front.vars[k]) * m;
    zero = zero && std::all_of(row, row + m, [](double v) { return v == 0.0; });
    std::copy_n(row, m, y + k * m);
  }
  // Right-hand sides that are zero on its rows (those of a part of the grid far
  // from every strip, most of the fronts) stay zero, and change nothing above.
  if (zero) return 0.0;
  if (n <= SMALL_FRONT) {
    small_forward(l, n, e, front.vars.data() + e, y, x.data(), m);
  } else {
    const auto ei = static_cast<Eigen::Index>(e), bi = static_cast<Eigen::Index>(b),
               mi = static_cast<Eigen::Index>(m);
    const ConstMap lm(l, static_cast<Eigen::Index>(n), ei);
    RowMap ym(y, ei, mi);
    lm.topRows(ei).triangularView<Eigen::Lower>().solveInPlace(ym);
    if (b > 0) {
      RowMap z(y + e * m, bi, mi);
      z.noalias() = lm.bottomRows(bi) * ym;
      for (std::size_t k = 0; k < b; ++k) {
        double* row = x.data() + static_cast<std::size_t>(front.vars[e + k]) * m;
        const double* zk = y + (e + k) * m;
        for (std::size_t t = 0; t < m; ++t) row[t] -= zk[t];
      }
    }
  }
  for (std::size_t k = 0; k < e; ++k)
    std::copy_n(y + k * m, m, x.data() + static_cast<std::size_t>(front.vars[k]) * m);
  const double below = static_cast<double>(e) * (static_cast<double>(e) - 1.0) / 2.0 +
                       static_cast<double>(e) * static_cast<double>(b);
  return 2.0 * below * static_cast<double>(m);
}

}  // namespace

bool GridCholesky::factorize(const GridMatrix& a) { return factor(a, nullptr, true); }

bool GridCholesky::factorize(const GridMatrix& a, RowMajorMatrix& forward) {
  const bool ok = factor(a, &forward, true);
  if (!ok) forward.setConstant(std::numeric_limits<double>::quiet_NaN());
  return ok;
}

bool GridCholesky::forward_eliminate(const GridMatrix& a, RowMajorMatrix& forward) {
  const bool ok = factor(a, &forward, false);
  factored_ = false;  // nothing kept to solve with
  if (!ok) forward.setConstant(std::numeric_limits<double>::quiet_NaN());
  return ok;
}

// Each front in turn: assembled in place (its eliminated columns where the factor
// keeps them, or in a scratch block when it is not kept; its border's update in a
// scratch matrix), its children's packed updates added in, partially factorised,
// its share of the forward pass done while its columns are still in the cache, and
// its update packed onto the stack where its children's were. Only lower
// triangles are read: the upper one of a large front's L_EE is never set.
bool GridCholesky::factor(const GridMatrix& a, RowMajorMatrix* rhs, bool keep) {
  using Map = Eigen::Map<Eigen::MatrixXd>;
  const Symbolic& s = *symbolic_;
  const std::size_t nn = static_cast<std::size_t>(s.pattern.nx) * s.pattern.ny;
  factored_ = false;
  forward_flops_ = 0.0;
  if (s.unknowns < 0 || a.face.size() != 2 * nn ||
      a.diagonal.size() != static_cast<std::size_t>(s.unknowns) ||
      (rhs && rhs->rows() != s.unknowns))
    return false;
  const std::size_t m = rhs ? static_cast<std::size_t>(rhs->cols()) : 0;
  if (keep)
    grow(factor_, factor_room_, s.factor_size);
  else
    grow(front_work_, front_work_room_, s.max_front * s.max_eliminated);
  grow(stack_, stack_room_, s.stack_size);
  grow(update_, update_room_, s.max_border * s.max_border);
  grow(rhs_work_, rhs_work_room_, s.max_front * m);
  double* stack = stack_.get();
  double* u = update_.get();  // b x b, column-major, lower triangle
  std::size_t top = 0;
  for (const Symbolic::Front& front : s.fronts) {
    const std::size_t n = front.vars.size(), e = static_cast<std::size_t>(front.eliminated),
                      b = n - e;
    std::size_t base = top;
    for (int c : front.children) base -= packed_size(s.fronts[c].in_parent.size());
    double* l = keep ? factor_.get() + front.factor_at : front_work_.get();  // n x e
    if (n <= SMALL_FRONT) {  // whole, in one go; a large one's lower triangles only
      std::fill_n(l, n * e, 0.0);
      std::fill_n(u, b * b, 0.0);
    } else {
      for (std::size_t k = 0; k < e; ++k) std::fill_n(l + k * n + k, n - k, 0.0);
      for (std::size_t j = 0; j < b; ++j) std::fill_n(u + j * b + j, b - j, 0.0);
    }
    for (std::size_t k = 0; k < e; ++k) l[k * n + k] = a.diagonal[front.vars[k]];
    for (const Symbolic::Entry& en : front.entries) l[en.col * n + en.row] -= a.face[en.face];
    const double* from = stack + base;
    for (int c : front.children) {  // the children's updates, in the order pushed
      const std::vector<int>& at = s.fronts[c].in_parent;  // increasing
      const std::size_t cm = at.size();
      for (std::size_t q = 0; q < cm; ++q) {
        const std::size_t col = static_cast<std::size_t>(at[q]);
        // Column col of the front: in the factor, or of the border's update.
        double* to = col < e ? l + col * n : u + (col - e) * b;
        const int shift = col < e ? 0 : static_cast<int>(e);
        for (std::size_t r = q; r < cm; ++r) to[at[r] - shift] += *from++;
      }
    }
    const auto ei = static_cast<Eigen::Index>(e), bi = static_cast<Eigen::Index>(b);
    if (n <= SMALL_FRONT) {
      if (!small_front(l, u, n, e)) return false;
    } else if (e > 0) {
      Map lm(l, static_cast<Eigen::Index>(n), ei);
      Eigen::Ref<Eigen::MatrixXd> lee = lm.topRows(ei);
      const Eigen::LLT<Eigen::Ref<Eigen::MatrixXd>> llt(lee);
      if (llt.info() != Eigen::Success) return false;
      if (b > 0) {
        auto lbe = lm.bottomRows(bi);
        llt.matrixU().solveInPlace<Eigen::OnTheRight>(lbe);  // L_BE = F_BE L_EE^-T
        Map(u, bi, bi).selfadjointView<Eigen::Lower>().rankUpdate(lbe, -1.0);
      }
    }
    if (rhs && e > 0) forward_flops_ += forward_front(front, l, *rhs, rhs_work_.get());
    double* to = stack + base;  // down onto the children's, packed
    for (std::size_t j = 0; j < b; ++j) to = std::copy_n(u + j * b + j, b - j, to);
    top = base + packed_size(b);
  }
  factored_ = true;
  return true;
}

void GridCholesky::forward_solve(RowMajorMatrix& x) const {
  const Symbolic& s = *symbolic_;
  if (!factored_ || x.rows() != s.unknowns) {
    x.setConstant(std::numeric_limits<double>::quiet_NaN());
    return;
  }
  std::vector<double> work(s.max_front * static_cast<std::size_t>(x.cols()));
  for (const Symbolic::Front& front : s.fronts)
    if (front.eliminated > 0)
      forward_front(front, factor_.get() + front.factor_at, x, work.data());
}

void GridCholesky::solve(RowMajorMatrix& x) const {
  using Map = Eigen::Map<const Eigen::MatrixXd>;
  forward_solve(x);
  if (!factored_) return;
  const Symbolic& s = *symbolic_;
  const Eigen::Index m = x.cols();
  RowMajorMatrix y, z;
  for (auto it = s.fronts.rbegin(); it != s.fronts.rend(); ++it) {  // L^T x = y
    const Symbolic::Front& front = *it;
    const Eigen::Index e = front.eliminated, b = static_cast<Eigen::Index>(front.vars.size()) - e;
    if (e == 0) continue;
    const Map l(factor_.get() + front.factor_at, e + b, e);
    gather(x, front.vars.data(), e, y);
    if (b > 0) {
      gather(x, front.vars.data() + e, b, z);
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

double GridCholesky::forward_solve_flops(int rhs) const {
  return 2.0 * static_cast<double>(symbolic_->nonzeros) * rhs;
}

long GridCholesky::factor_nonzeros() const { return symbolic_->nonzeros; }

}  // namespace analysis
