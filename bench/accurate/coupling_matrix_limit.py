#!/usr/bin/python3
"""How close can a coupled-resonator filter with couplings to the resonator
after next come to the all-pole Chebyshev prototype?

A side study for the accurate method, independent of the project's code:
the low-pass coupling matrix of N synchronously designed resonators (Hong &
Lancaster, "Microstrip Filters for RF/Microwave Applications", 2001, sec.
7.3: S21 = 2·sqrt(R1·RN)·[A^-1]_N1 with A = Ω·I − j·R + M), with
M(i,i+2) = alpha·sqrt(M(i,i+1)·M(i+1,i+2)) as the microstrip comb-line's
couplings beyond the next strip give them, and optionally every coupling
scaled by (1 + kappa·Ω) and the port loading by (1 + rho·Ω) across the band
(the comb-line's dispersion). The tunings, the next-strip couplings and the
port loadings are fitted (least squares from seven tunings, then SLSQP on
the worst miss) so that |S21| in dB stays near the prototype's in the band
while the ripple-level edges stay within 3 % of the bandwidth (Ω = ±1.06).

Usage: coupling_matrix_limit.py N RIPPLE_DB ALPHA s|a [KAPPA RHO]
  s: mirror-symmetric array, a: every tuning and coupling free.
Needs Debian's python3-numpy and python3-scipy (/usr/bin/python3).
"""
import math
import sys

import numpy as np
from scipy.optimize import least_squares, minimize

n = int(sys.argv[1])
ripple_db = float(sys.argv[2])
alpha = float(sys.argv[3])
symmetric = sys.argv[4] == "s"
kappa = float(sys.argv[5]) if len(sys.argv) > 5 else 0.0
rho = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0

# Chebyshev g-values, Matthaei, Young & Jones 1964, sec. 4.05.
beta = math.log(1.0 / math.tanh(ripple_db / 17.3718))
gamma = math.sinh(beta / (2 * n))
a = [math.sin((2 * k - 1) * math.pi / (2 * n)) for k in range(1, n + 1)]
b = [gamma**2 + math.sin(k * math.pi / n) ** 2 for k in range(1, n + 1)]
g = [1.0, 2 * a[0] / gamma]
for k in range(2, n + 1):
    g.append(4 * a[k - 2] * a[k - 1] / (b[k - 2] * g[k - 1]))
g.append(1.0 if n % 2 else 1.0 / math.tanh(beta / 4) ** 2)

eps2 = 10 ** (ripple_db / 10) - 1
band = np.cos(np.pi * (np.arange(200) + 0.5) / 200)
omega = np.concatenate([band, [1.0, -1.0], [1.06, -1.06]])  # last two: edge guards


def chebyshev(x):
    inside = np.cos(n * np.arccos(np.clip(x, -1, 1)))
    outside = np.cosh(n * np.arccosh(np.maximum(np.abs(x), 1))) * np.sign(x) ** n
    return np.where(np.abs(x) <= 1, inside, outside)


ideal_db = -10 * np.log10(1 + eps2 * chebyshev(omega) ** 2)
m0 = np.array([1 / math.sqrt(g[i] * g[i + 1]) for i in range(1, n)])
r1_0 = 1 / (g[0] * g[1])


def unpack(p):
    if symmetric:
        h = (n + 1) // 2
        d = np.concatenate([p[:h], p[: n // 2][::-1]])
        q = p[h:]
        hc = n // 2
        m = np.concatenate([q[:hc], q[: (n - 1) // 2][::-1]])
        return d, m, q[hc], q[hc]
    return p[:n], p[n : 2 * n - 1], p[2 * n - 1], p[2 * n]


def s21_db(p):
    d, m, r1, rn = unpack(p)
    mat = np.diag(m, 1) + np.diag(m, -1)
    for i in range(n - 2):
        mat[i, i + 2] = mat[i + 2, i] = alpha * math.sqrt(abs(m[i] * m[i + 1]))
    load = np.diag([r1] + [0] * (n - 2) + [rn])
    a_mat = (
        omega[:, None, None] * np.eye(n)[None]
        + (1 + kappa * omega)[:, None, None] * mat[None]
        + np.diag(d)[None]
        - 1j * (1 + rho * omega)[:, None, None] * load[None]
    )
    rhs = np.broadcast_to(np.eye(n)[:, n - 1 : n], (len(omega), n, 1))
    x = np.linalg.solve(a_mat, rhs)[:, 0, 0]
    return 20 * np.log10(np.abs(2 * math.sqrt(abs(r1 * rn)) * (1 + rho * omega) * x))


def misses(p):
    return (s21_db(p) - ideal_db)[:-2]


def guards(p):  # ≥ 0 when |S21| is below the ripple level 3 % beyond each edge
    return -ripple_db - s21_db(p)[-2:]


nd = (n + 1) // 2 if symmetric else n
if symmetric:
    p0 = np.concatenate([np.zeros(nd), m0[: n // 2], [r1_0]])
else:
    p0 = np.concatenate([np.zeros(nd), m0, [r1_0, 1 / (g[n] * g[n + 1])]])
lo = np.concatenate([np.full(nd, -3.0), 0.5 * p0[nd:]])
hi = np.concatenate([np.full(nd, 3.0), 2.0 * p0[nd:]])
print("prototype matrix with the far couplings: worst miss %.3f dB" % np.abs(misses(p0)).max())

best = None
for shift in np.linspace(-1.5, 1.5, 7):  # the far couplings shift every resonance alike
    q = p0.copy()
    q[:nd] = shift
    fit = least_squares(
        lambda p: np.concatenate([np.maximum(misses(p), -30), 10 * np.minimum(guards(p), 0)]),
        q,
        bounds=(lo, hi),
    )
    if best is None or fit.cost < best.cost:
        best = fit
p = best.x
print("least squares: worst miss %.3f dB" % np.abs(misses(p)).max())

x0 = np.concatenate([p, [np.abs(misses(p)).max()]])
bounds = list(zip(lo, hi)) + [(0, None)]
cons = {
    "type": "ineq",
    "fun": lambda x: np.concatenate([x[-1] - misses(x[:-1]), x[-1] + misses(x[:-1]), guards(x[:-1])]),
}
res = minimize(lambda x: x[-1], x0, constraints=[cons], method="SLSQP", bounds=bounds,
               options={"maxiter": 300})
p = res.x[:-1]
d, m, r1, rn = unpack(p)
print("minimax: worst miss %.3f dB, guards %s (%s)" % (np.abs(misses(p)).max(), np.round(guards(p), 3), res.message))
print("tunings", np.round(d, 3))
print("next-strip couplings / prototype's", np.round(m / m0, 3))
print("port loadings / prototype's", round(r1 / r1_0, 3), round(rn / (1 / (g[n] * g[n + 1])), 3))
