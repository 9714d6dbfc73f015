#!/usr/bin/python3
# The full-wave model of one exported comb-line board, for Debian's
# python3-openems (openEMS 0.0.35, FDTD). It reads board.json beside it
# (written by lorvexad --openems DIR), meshes the board by the rule named
# there, runs openEMS with port 1 excited and writes the S-parameters as
# Touchstone and result.json.
#
#   /usr/bin/python3 run_openems.py [--threads N] [--progress] [--dry-run]
#   /usr/bin/python3 run_openems.py --rewrite   (the outputs again from the last run)
#   /usr/bin/python3 run_openems.py --records   (the S-parameters again from sim/'s records)
#
# What the model holds: the top copper as zero-thickness sheets at z = h
# (PEC, or copper's conductivity over its thickness as a conducting sheet),
# the ground plane as the bottom layer draws it, every via as a PEC square tube
# of the drill's side,
# the substrate over the outline (er; tan d as a conductivity at f0), each
# Cs as a lumped R || C across the gap of its two lands, lumped ports of the
# port resistances at the feeds' board ends, air around and an absorbing
# (Mur) boundary. What it leaves out: the part's body and ESL (openEMS 0.0.35
# ignores a lumped L), solder mask, the connectors, the copper's thickness
# in the fields, surface roughness.
#
# Exit codes: 0 done; 2 python3-openems missing; 3 the model is refused
# before running (a Cs too small for its cells, a bad board.json); 4 openEMS
# skipped part of the model; 5 the run failed, diverged or did not decay.
import json
import math
import os
import re
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
EPS0 = 8.8541878128e-12
C0 = 299792458.0
MM = 1e-3  # the mesh unit: all coordinates in mm

EXIT_NO_OPENEMS = 2
EXIT_REFUSED = 3
EXIT_SKIPPED = 4
EXIT_FAILED = 5

# openEMS's own lines that mean part of the model is not there.
SKIPPING_NEEDLES = ("skipping", "R or C not specified", "Unknown Property")


def fail(code, text):
    sys.stdout.write("lorvexad-fullwave: error: " + text + "\n")
    sys.stdout.flush()
    sys.exit(code)


def load_board(path):
    try:
        with open(path, encoding="utf-8") as f:
            board = json.load(f)
    except (OSError, ValueError) as e:
        fail(EXIT_REFUSED, "cannot read %s: %s" % (path, e))
    if board.get("format") != "lorvexad-openems-1":
        fail(EXIT_REFUSED, "%s is not a lorvexad openEMS model" % path)
    return board


# ---------------------------------------------------------------- the mesh

def merge_fixed(lines, min_cell):
    """Sorted fixed lines; a line nearer than min_cell to a kept one is
    dropped unless it is a priority line (strip edges, ports, outline)."""
    lines = sorted(lines, key=lambda t: (t[0], not t[1]))
    kept = []
    for x, prio in lines:
        if kept and x - kept[-1][0] < 1e-6:
            kept[-1] = (kept[-1][0], kept[-1][1] or prio)
            continue
        if kept and x - kept[-1][0] < min_cell and not prio:
            continue
        if kept and x - kept[-1][0] < min_cell and prio and not kept[-1][1]:
            kept[-1] = (x, True)
            continue
        kept.append((x, prio))
    return [x for x, _ in kept]


def graded(fixed, max_res, ratio, samples=64):
    """Lines through every fixed line, graded between them: the cell may
    grow by `ratio` from one cell to the next, so its size grows linearly
    with the distance from the nearest fixed line (by ratio - 1), starting
    from that line's local resolution (the nearer neighbour, or max_res) and
    capped at max_res(x). Lines are placed at equal steps of the integral of
    1/cell between each pair of fixed lines."""
    x = np.array(sorted(fixed), dtype=float)
    gaps = np.diff(x)
    local = np.empty(len(x))
    for i in range(len(x)):
        near = [g for g in (gaps[i - 1] if i > 0 else None, gaps[i] if i < len(gaps) else None)
                if g is not None]
        local[i] = min([max_res(x[i])] + near)
    out = [x[0]]
    for i in range(len(gaps)):
        a, b = x[i], x[i + 1]
        t = np.linspace(a, b, samples + 1)
        cell = np.minimum(local[i] + (ratio - 1) * (t - a), local[i + 1] + (ratio - 1) * (b - t))
        cell = np.minimum(cell, [max_res(v) for v in t])
        inv = 1.0 / cell
        cum = np.concatenate(([0.0], np.cumsum(0.5 * (inv[1:] + inv[:-1]) * np.diff(t))))
        n = max(1, int(math.ceil(cum[-1] - 1e-6)))
        inner = np.interp(np.arange(1, n) * cum[-1] / n, cum, t)
        out.extend(inner)
        out.append(b)
    return np.array(out)


def mesh_lines(board):
    m = board["mesh"]
    h = board["substrate"]["h_mm"]
    model = board["model"]
    geo = board[model]
    ox0, oy0, ox1, oy1 = board["outline"]
    d_cu = m["copper_cell_mm"]
    d_air = m["air_cell_mm"]
    min_cell = m["min_cell_mm"]
    margin = m["air_margin_mm"]

    fx, fy = [], []
    for r in geo["copper"]:
        x0, y0, x1, y1 = r["rect"]
        prio = r.get("priority", False)
        fx += [(x0, prio), (x1, prio)]
        fy += [(y0, prio), (y1, prio)]
    for v in geo["vias"]:
        # The barrel as a square of the drill's side (equivalent radius 0.59
        # of the half side, near the hole's): its faces on mesh lines.
        d = v["drill_mm"] / 2.0
        fx += [(v["x"] - d, False), (v["x"] + d, False)]
        fy += [(v["y"] - d, False), (v["y"] + d, False)]
    for c in geo["caps"]:
        x0, y0, x1, y1 = c["rect"]
        fx += [(x0, False), (x1, False)]
        fy += [(y0, True), (y1, True)]
    for p in geo["ports"]:
        x0, y0, x1, y1 = p["rect"]
        fx += [(x0, True), (x1, True)]
        fy += [(y0, False), (y1, False)]
    for w in geo.get("walls", []):
        x0, y0, x1, y1 = w["rect"]
        fy += [(y0, True), (y1, True)]
    fx += [(ox0, True), (ox1, True), (ox0 - margin, True), (ox1 + margin, True)]
    fy += [(oy0, True), (oy1, True), (oy0 - margin, True), (oy1 + margin, True)]
    gx0, gy0, gx1, gy1 = board.get("ground_plane", board["outline"])
    fx += [(gx0, False), (gx1, False)]
    fy += [(gy0, False), (gy1, False)]

    cx0 = min(r["rect"][0] for r in geo["copper"])
    cx1 = max(r["rect"][2] for r in geo["copper"])
    cy0 = min(r["rect"][1] for r in geo["copper"])
    cy1 = max(r["rect"][3] for r in geo["copper"])

    def res_in(lo, hi):
        return lambda t: d_cu if lo - 1e-9 <= t <= hi + 1e-9 else d_air

    x = graded(merge_fixed(fx, min_cell), res_in(cx0, cx1), m["ratio"])
    y = graded(merge_fixed(fy, min_cell), res_in(cy0, cy1), m["ratio"])

    n_sub = m["substrate_cells"]
    z_fixed = [-margin] + list(np.linspace(0.0, h, n_sub + 1)) + [h + margin]
    z = graded(z_fixed, lambda t: h / n_sub if 0 <= t <= h else d_air, m["ratio"])
    return x, y, z


def nearest(lines, v):
    return int(np.argmin(np.abs(lines - v)))


def dual_width(lines, i):
    lo = lines[i] - lines[i - 1] if i > 0 else 0.0
    hi = lines[i + 1] - lines[i] if i + 1 < len(lines) else 0.0
    return 0.5 * (lo + hi)


def least_capacitance_f(mesh, start, stop, ny):
    """The least C that openEMS 0.0.35 keeps in a lumped box: it sums the
    edges' area/length in parallel across the box and in series along ny
    (Operator::Calc_LumpedElements) and skips a C below eps0 times that."""
    snap = [(nearest(mesh[k], min(start[k], stop[k])), nearest(mesh[k], max(start[k], stop[k])))
            for k in range(3)]
    nyp, nypp = (ny + 1) % 3, (ny + 2) % 3
    a0, a1 = snap[ny]
    if a1 == a0:
        return None  # zero snapped length: openEMS skips it too
    series = 0.0
    for i in range(a0, a1):
        length = (mesh[ny][i + 1] - mesh[ny][i]) * MM
        plane = 0.0
        for j in range(snap[nyp][0], snap[nyp][1] + 1):
            for k in range(snap[nypp][0], snap[nypp][1] + 1):
                area = dual_width(mesh[nyp], j) * dual_width(mesh[nypp], k) * MM * MM
                plane += area / length
        series += 1.0 / plane
    return EPS0 / series


def element_box(board, el):
    h = board["substrate"]["h_mm"]
    x0, y0, x1, y1 = el["rect"]
    if el["direction"] == "z":
        return [x0, y0, 0.0], [x1, y1, h], 2
    return [x0, y0, h], [x1, y1, h], 1 if el["direction"] == "y" else 0


def check_caps(board, mesh):
    """Refuses, before anything runs, a Cs that openEMS would skip."""
    for c in board[board["model"]]["caps"]:
        start, stop, ny = element_box(board, c)
        c_min = least_capacitance_f(mesh, start, stop, ny)
        if c_min is None:
            fail(EXIT_REFUSED, "Cs of strip %d spans no cell of the mesh" % c["strip"])
        if c["c_pf"] * 1e-12 < c_min:
            fail(EXIT_REFUSED,
                 "Cs of strip %d (%.4g pF) is smaller than its cells' own capacitance "
                 "(%.4g pF): openEMS would skip it" % (c["strip"], c["c_pf"], c_min * 1e12))


# ----------------------------------------------------------- the model

def build(board, mesh, sim_path):
    import CSXCAD  # noqa: F401  (the aliases are restored by the caller)
    from openEMS import openEMS

    s = board["substrate"]
    h = s["h_mm"]
    ex = board["excitation"]
    f0 = board["band"]["f0_mhz"] * 1e6
    fdtd = openEMS(NrTS=int(board["max_timesteps"]),
                   EndCriteria=10.0 ** ((board["end_criterion_db"] - RUN_ON_DB) / 10.0))
    fdtd.SetGaussExcite(ex["f_centre_mhz"] * 1e6, ex["f_width_mhz"] * 1e6)
    fdtd.SetBoundaryCond(["MUR"] * 6)
    csx = CSXCAD.ContinuousStructure()
    fdtd.SetCSX(csx)
    grid = csx.GetGrid()
    grid.SetDeltaUnit(MM)
    grid.SetLines("x", mesh[0])
    grid.SetLines("y", mesh[1])
    grid.SetLines("z", mesh[2])

    ox0, oy0, ox1, oy1 = board["outline"]
    kappa = 0.0 if board["lossless"] else 2 * math.pi * f0 * EPS0 * s["er"] * s["tand"]
    sub = csx.AddMaterial("substrate", epsilon=s["er"], kappa=kappa)
    sub.AddBox([ox0, oy0, 0.0], [ox1, oy1, h], priority=0)

    cu = board["copper"]
    if cu["model"] == "sheet":
        top = csx.AddConductingSheet("copper", conductivity=cu["sigma_s_per_m"],
                                     thickness=cu["thickness_um"] * 1e-6)
    else:
        top = csx.AddMetal("copper")
    ground = csx.AddMetal("ground")
    gx0, gy0, gx1, gy1 = board.get("ground_plane", board["outline"])
    ground.AddBox([gx0, gy0, 0.0], [gx1, gy1, 0.0], priority=10)
    geo = board[board["model"]]
    for r in geo["copper"]:
        x0, y0, x1, y1 = r["rect"]
        top.AddBox([x0, y0, h], [x1, y1, h], priority=10)
    vias = csx.AddMetal("vias")
    for v in geo["vias"]:
        d = v["drill_mm"] / 2.0
        vias.AddBox([v["x"] - d, v["y"] - d, 0.0], [v["x"] + d, v["y"] + d, h], priority=20)
    for w in geo.get("walls", []):
        x0, y0, x1, y1 = w["rect"]
        vias.AddBox([x0, y0, 0.0], [x1, y1, h], priority=20)

    w0 = 2 * math.pi * f0
    for c in geo["caps"]:
        c_f = c["c_pf"] * 1e-12
        q = c["q"] if c["q"] is not None else 1e9  # ideal: a parallel R far above any line's
        start, stop, ny = element_box(board, c)
        el = csx.AddLumpedElement("Cs%d" % c["strip"], ny=ny, caps=True, C=c_f, R=q / (w0 * c_f))
        el.AddBox(start, stop, priority=30)

    ports = []
    for p in sorted(geo["ports"], key=lambda p: p["number"]):
        x0, y0, x1, y1 = p["rect"]
        ports.append(fdtd.AddLumpedPort(p["number"], p["r_ohm"], [x0, y0, 0.0], [x1, y1, h], "z",
                                        excite=1.0 if p["number"] == 1 else 0.0, priority=40))
    return fdtd, ports


def renormalised(s, r, rn):
    """S (2x2) referred to the port resistances rn instead of r (real
    references: power and pseudo waves coincide, Kurokawa 1965):
    S' = K (S - G) (I - G S)^-1 K^-1, G = diag((rn - r) / (rn + r)),
    K = diag((r + rn) / (2 sqrt(r rn)))."""
    g = np.diag([(b - a) / (b + a) for a, b in zip(r, rn)])
    k = np.diag([(a + b) / (2.0 * math.sqrt(a * b)) for a, b in zip(r, rn)])
    return k @ (s - g) @ np.linalg.inv(np.eye(2) - g @ s) @ np.linalg.inv(k)


def number(x):
    return "%.12g" % x


def touchstone(board, f_hz, s11, s21):
    """The file as the program writes its own Touchstone files: version 1
    holds one reference (S renormalised to it, by default the load's port
    resistance, when the ports differ or one is asked for); version 2 keeps
    each port's resistance in [Reference] (a reference asked for is applied
    to both ports first)."""
    r = [p["r_ohm"] for p in sorted(board[board["model"]]["ports"], key=lambda p: p["number"])]
    fmt = board.get("touchstone_format", {})
    version = fmt.get("version", 1)
    asked = fmt.get("reference_ohm")
    ref = asked if asked is not None else r[1]
    mats = [np.array([[a, b], [b, a]], dtype=complex) for a, b in zip(s11, s21)]
    notes = list(board["comment"])
    notes.append("openEMS 0.0.35 FDTD, port 1 excited: S12 = S21 (reciprocity), S22 = S11")
    out_r = r
    if (version == 1 or asked is not None) and (r[0] != ref or r[1] != ref):
        mats = [renormalised(m, r, [ref, ref]) for m in mats]
        out_r = [ref, ref]
        note = ("S renormalised from the ports' own %s and %s Ohm to %s Ohm at both ports"
                % (number(r[0]), number(r[1]), number(ref)))
        if version == 1:
            note += " (Touchstone 1 holds one reference)"
        notes.append(note)
    lines = ["[Version] 2.0"] if version == 2 else []
    lines += ["! " + t for t in notes]
    lines.append("! port 1: source, tap of strip N; port 2: load, tap of strip 1")
    lines.append("# HZ S RI R " + number(out_r[0]))
    if version == 2:
        lines += ["[Number of Ports] 2", "[Two-Port Data Order] 21_12",
                  "[Number of Frequencies] %d" % len(f_hz),
                  "[Reference] %s %s" % (number(out_r[0]), number(out_r[1])), "[Network Data]"]
    for f, m in zip(f_hz, mats):
        lines.append(" ".join([number(f)] + [number(v) for z in (m[0, 0], m[1, 0], m[0, 1], m[1, 1])
                                             for v in (z.real, z.imag)]))
    if version == 2:
        lines.append("[End]")
    return "\n".join(lines) + "\n"


# ------------------------------------------------------ the truncation

# openEMS tests its end criterion only every few seconds of wall time, so
# the same model's runs stop anywhere over thousands of time steps and the
# Fourier transform of the port records would differ with the machine's
# load and the thread count. The records are cut instead at a time the
# signals themselves set: the port energy averaged over one period of f0,
# once CUT_BELOW_DB below its peak more than the end criterion asks and
# staying there for HOLD_PERIODS periods, ends the records (the runs agree
# sample by sample up to where the shorter one stops, so the cut records are
# the same). The ports' energy falls faster than the field energy openEMS
# watches (9-11 dB below it at openEMS's stops on the suite's board, but
# only about 6 dB on a one-end N = 3 board at 2 GHz), so the cut lies at or
# after where a run to the end criterion would stop (the suite's board:
# 49.0 k steps against stops at 34.7 k to 43.5 k), keeping the ringing that
# narrow bands need; openEMS itself runs on to RUN_ON_DB below the end
# criterion, 10 dB past the cut's level, so that every run still records
# the hold after the cut. With openEMS stopping at the cut's own level the
# one-end board's hold did not fit in its records, its sweep was taken
# whole and two runs of the same board differed (edges by 0.04 MHz, the
# attenuation at f0/2 by 0.25 dB).
HOLD_PERIODS = 5
CUT_BELOW_DB = 10.0
RUN_ON_DB = 20.0


def read_record(path):
    """A probe file of openEMS as (header lines, times, values)."""
    head, t, v = [], [], []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("%"):
                head.append(line)
                continue
            parts = line.split()
            if len(parts) >= 2:
                t.append(float(parts[0]))
                v.append(float(parts[1]))
    return head, np.array(t), np.array(v)


def truncation_sample(u, i, r_ohm, dt_s, f0_hz, end_db):
    """The index of the last sample kept, or None when the port energy does
    not stay below the criterion for the hold time within the records.
    u, i: one array per port (the same sampling), r_ohm the ports'
    resistances. The proxy: the sum of u^2/R + R i^2 over the ports (the
    incident plus the reflected power, times two), a running mean over one
    period of f0."""
    n = min(min(len(a) for a in u), min(len(a) for a in i))
    if n < 2:
        return None
    e = np.zeros(n)
    for uk, ik, r in zip(u, i, r_ohm):
        e += uk[:n] ** 2 / r + r * ik[:n] ** 2
    window = max(1, int(round(1.0 / (f0_hz * dt_s))))
    w = np.convolve(e, np.ones(window) / window)[:n]
    peak = int(np.argmax(w))
    if not w[peak] > 0.0:
        return None
    below = w <= w[peak] * 10.0 ** (end_db / 10.0)
    hold = HOLD_PERIODS * window
    k = peak
    while k + hold < n:
        if below[k]:
            run_end = k
            while run_end < n and below[run_end]:
                run_end += 1
            if run_end - k > hold:
                return k
            k = run_end
        else:
            k += 1
    return None


def truncate_records(sim_path, ports, f0_hz, end_db):
    """The ports' records cut at truncation_sample into sim/cut/; the folder
    the S-parameters are taken from and what was done, for result.json."""
    names = [(p.U_filenames[0], p.I_filenames[0]) for p in ports]
    recs = [(read_record(os.path.join(sim_path, a)), read_record(os.path.join(sim_path, b))) for a, b in names]
    t_u = recs[0][0][1]
    info = {"rule": "port energy over one period of f0, %g dB below its peak for %d periods"
                    % (end_db, HOLD_PERIODS),
            "samples": int(len(t_u)), "kept_samples": int(len(t_u)), "time_ns": None}
    if len(t_u) < 2:
        info["truncated"] = False
        return sim_path, info
    k = truncation_sample([r[0][2] for r in recs], [r[1][2] for r in recs], [p.R for p in ports],
                          float(t_u[1] - t_u[0]), f0_hz, end_db)
    if k is None:
        # The records end first: the sweep is their whole length's, so it
        # depends on where openEMS stopped.
        info["truncated"] = False
        return sim_path, info
    cut = os.path.join(sim_path, "cut")
    os.makedirs(cut, exist_ok=True)
    for (a, b), (ru, ri) in zip(names, recs):
        for name, (head, t, v) in ((a, ru), (b, ri)):
            with open(os.path.join(cut, name), "w", encoding="utf-8") as f:
                f.writelines(head)
                for tk, vk in zip(t[:k + 1], v[:k + 1]):
                    f.write("%.17g\t%.17g\n" % (tk, vk))
    info.update({"truncated": True, "kept_samples": int(k + 1), "time_ns": float(t_u[k]) * 1e9})
    # openEMS samples the currents half a time step after the voltages.
    t_i = recs[0][1][1]
    if len(t_i) and t_i[0] > 0.0:
        info["step"] = int(round(t_u[k] / (2.0 * t_i[0])))
    return cut, info


def engine(board, threads):
    """The child: builds the model and runs openEMS in this process, its
    output on our stdout; then the S-parameters from the records cut at the
    signals' own end (truncate_records)."""
    np.float = float  # openEMS 0.0.35's Python interface still uses them
    np.int = int
    mesh = mesh_lines(board)
    sim_path = os.path.join(HERE, "sim")
    fdtd, ports = build(board, mesh, sim_path)
    fdtd.Run(sim_path, cleanup=True, numThreads=threads)
    s_parameters(board, sim_path, ports)


def s_parameters(board, sim_path, ports):
    """engine.json from the run's records in sim_path."""
    sw = board["sweep"]
    f_hz = np.linspace(sw["f_start_mhz"] * 1e6, sw["f_stop_mhz"] * 1e6, sw["points"])
    p1, p2 = ports
    records, truncation = truncate_records(sim_path, ports, board["band"]["f0_mhz"] * 1e6,
                                           board["end_criterion_db"] - CUT_BELOW_DB)
    for p in ports:
        p.CalcPort(records, f_hz, ref_impedance=p.R)
    s11 = p1.uf_ref / p1.uf_inc
    # Power waves on each port's own resistance: a = u_inc / sqrt(R).
    s21 = (p2.uf_ref / p1.uf_inc) * math.sqrt(p1.R / p2.R)
    with open(os.path.join(HERE, "engine.json"), "w", encoding="utf-8") as f:
        json.dump({"f_hz": list(f_hz), "s11": [[v.real, v.imag] for v in s11],
                   "s21": [[v.real, v.imag] for v in s21], "truncation": truncation}, f)


# ----------------------------------------------------------- the monitor

PROGRESS = re.compile(r"Timestep:\s*(\d+).*Energy:\s*~?\s*([-+0-9.eEinfa]+)\s*\(\s*-?\s*([0-9.]+)\s*dB\)")
FINISHED = re.compile(r"Time for\s+(\d+)\s+iterations with\s+(\d+)\s+cells")


def monitor(board, threads, progress):
    start = time.time()
    cmd = [sys.executable, os.path.abspath(__file__), "--engine", "--threads", str(threads)]
    child = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=HERE,
                             text=True, errors="replace", bufsize=1)
    tail, steps, end_db = [], 0, None
    peak, low = 0.0, None
    verdict = None
    for line in child.stdout:
        line = line.rstrip("\n")
        tail = (tail + [line])[-12:]
        if any(n in line for n in SKIPPING_NEEDLES):
            verdict = (EXIT_SKIPPED, "openEMS skipped part of the model: " + line.strip())
            break
        m = PROGRESS.search(line)
        if m:
            steps = int(m.group(1))
            energy = float(m.group(2))
            end_db = -float(m.group(3))
            if not math.isfinite(energy):
                verdict = (EXIT_FAILED, "the fields diverged (energy %s)" % m.group(2))
                break
            if energy >= peak:
                peak = energy
                low = None
            else:
                low = energy if low is None else min(low, energy)
            # A stable run decays after its peak; a field that climbs back
            # a thousandfold is the scheme diverging.
            if low is not None and low > 0 and energy > 1e3 * low:
                verdict = (EXIT_FAILED, "the fields diverged at time step %d" % steps)
                break
            if progress:
                print("progress: step %d energy %.2f dB" % (steps, end_db), flush=True)
        m = FINISHED.search(line)
        if m:
            steps = int(m.group(1))
    if verdict is not None:
        child.kill()
        child.wait()
        for t in tail:
            print("openems: " + t)
        fail(verdict[0], verdict[1])
    rc = child.wait()
    if rc != 0:
        for t in tail:
            print("openems: " + t)
        fail(EXIT_FAILED, "openEMS stopped with exit code %d" % rc)
    if steps >= int(board["max_timesteps"]) - 1 and (end_db is None or end_db > board["end_criterion_db"]):
        fail(EXIT_FAILED, "the energy did not decay to %.0f dB in %d time steps (last %.1f dB)"
             % (board["end_criterion_db"], steps, end_db if end_db is not None else 0.0))
    write_outputs(board, steps, end_db, time.time() - start, threads)


def write_outputs(board, steps, end_db, wall_s, threads):
    """The Touchstone file and result.json from the run's engine.json."""
    try:
        with open(os.path.join(HERE, "engine.json"), encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        fail(EXIT_FAILED, "cannot read the run's engine.json: %s" % e)
    f_hz = data["f_hz"]
    s11 = [complex(*v) for v in data["s11"]]
    s21 = [complex(*v) for v in data["s21"]]
    if not all(math.isfinite(abs(v)) for v in s11 + s21):
        fail(EXIT_FAILED, "the S-parameters are not numbers")
    mesh = mesh_lines(board)
    ts_name = board["touchstone"]
    with open(os.path.join(HERE, ts_name + ".tmp"), "w", encoding="ascii") as f:
        f.write(touchstone(board, f_hz, s11, s21))
    os.replace(os.path.join(HERE, ts_name + ".tmp"), os.path.join(HERE, ts_name))
    result = {
        "f_hz": f_hz, "s11": data["s11"], "s21": data["s21"],
        "mesh_lines": [len(m) for m in mesh],
        "cells": int(np.prod([len(m) for m in mesh])),
        "min_cell_mm": float(min(np.min(np.diff(m)) for m in mesh)),
        "timesteps": steps,
        "end_energy_db": end_db,
        "wall_s": wall_s,
        "threads": threads,
        "truncation": data.get("truncation"),
    }
    with open(os.path.join(HERE, "result.json.tmp"), "w", encoding="utf-8") as f:
        json.dump(result, f)
    os.replace(os.path.join(HERE, "result.json.tmp"), os.path.join(HERE, "result.json"))
    print("done: %d cells, %d time steps, %.1f dB, %.0f s" % (result["cells"], steps,
                                                             end_db if end_db is not None else 0.0,
                                                             wall_s), flush=True)


def rewrite(board):
    """--rewrite: the outputs again from the last run (after board.json's
    touchstone_format was changed, say), keeping its figures."""
    last = {}
    try:
        with open(os.path.join(HERE, "result.json"), encoding="utf-8") as f:
            last = json.load(f)
    except (OSError, ValueError):
        pass
    write_outputs(board, int(last.get("timesteps", 0)), last.get("end_energy_db"),
                  float(last.get("wall_s", 0.0)), int(last.get("threads", 0)))


def records(board):
    """--records: the S-parameters again from the last run's probe files in
    sim/ (after a change of the truncation, say), keeping its figures."""
    np.float = float
    np.int = int
    mesh = mesh_lines(board)
    sim_path = os.path.join(HERE, "sim")
    _, ports = build(board, mesh, sim_path)
    s_parameters(board, sim_path, ports)
    rewrite(board)


def main(argv):
    threads = os.cpu_count() or 1
    progress = "--progress" in argv
    if "--threads" in argv:
        try:
            threads = max(1, int(argv[argv.index("--threads") + 1]))
        except (IndexError, ValueError):
            fail(EXIT_REFUSED, "--threads needs a whole number")
    board = load_board(os.path.join(HERE, "board.json"))
    if "--engine" in argv:
        engine(board, threads)
        return
    if "--rewrite" in argv:
        rewrite(board)
        return
    if "--records" in argv:
        records(board)
        return
    mesh = mesh_lines(board)
    check_caps(board, mesh)
    cells = int(np.prod([len(m) for m in mesh]))
    print("mesh: %d x %d x %d = %d cells, least cell %.4g mm" % (
        len(mesh[0]), len(mesh[1]), len(mesh[2]), cells,
        min(np.min(np.diff(m)) for m in mesh)), flush=True)
    if "--dry-run" in argv:
        return
    try:
        np.float = float
        np.int = int
        import openEMS  # noqa: F401
    except ImportError as e:
        fail(EXIT_NO_OPENEMS, "python3-openems is not installed (%s)" % e)
    monitor(board, threads, progress)


if __name__ == "__main__":
    main(sys.argv[1:])
