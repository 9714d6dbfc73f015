#!/usr/bin/python3
"""The full-wave targets table of docs/FULLWAVE.md: four requests designed by the
accurate method (on the board model, its default), exported, and simulated in
openEMS (lossless, no ESL in the analysis nor in the model).

    tools/fullwave-targets.py --lorvexad build/lorvexad --out DIR [--threads 2] [--run]
                              [--only A,B] [--tune | --tuned B:3,D:3] [--extra=OPTIONS]

With --run each request is designed and run (those marked so in REQUESTS on two meshes and
extrapolated, the others on the normal mesh; minutes to tens of minutes each);
without it the JSON files already in DIR are read. Prints the table in
Markdown, then each run's mesh, cells, time steps and wall time.
With --tune the requests run with --fullwave-tune on the normal mesh instead
(DIR/<name>-sm.json; the first response taken from DIR/<name>.s2p, an earlier
untuned run of the same design, when it exists) and each tuning run is a row.
With --tuned NAME:RUN,... the layout each tune run drew (DIR/<name>-sm.json,
run RUN, taken as recorded with --layout-from, not designed again) runs on
the coarse and normal meshes and is extrapolated (DIR/<name>-tuned.fw.json),
its board model corrected as the run was designed; one row each.
Targets of the full-wave check: both edges within +-10 % of the bandwidth
(+-15 % below a fractional bandwidth of 8 %), in-band loss at most the ripple
+ 1 dB (Butterworth: 1 dB over the central 60 % of the band), and the board
model's centre within 0.8 % of f0 of the extrapolated full-wave one.
"""
import argparse
import json
import math
import os
import subprocess

COMMON = ["design", "--method", "accurate", "--lossless", "--cs-esl-nh", "0", "--analyse",
          "--progress", "--touchstone-version", "2"]
REQUESTS = {
    "A": ("C N=3 0.5 dB 900-1000 MHz, Z 40, h 1.5", True,
          ["--termination", "2", "--sections", "3", "--response", "C", "--ripple", "0.5",
           "--f-low", "900", "--f-high", "1000", "--z-res", "40", "--thickness", "1.5"]),
    "B": ("C N=4 0.5 dB 2000-2200 MHz, h 0.8", True,
          ["--termination", "2", "--sections", "4", "--response", "C", "--ripple", "0.5",
           "--f-low", "2000", "--f-high", "2200", "--thickness", "0.8"]),
    "C": ("B N=5 2000-2150 MHz, Z 50, h 0.8", False,
          ["--termination", "2", "--sections", "5", "--response", "B", "--f-low", "2000",
           "--f-high", "2150", "--z-res", "50", "--thickness", "0.8"]),
    "D": ("C N=4 0.1 dB 1800-2050 MHz, one end, 25/50 Ohm, h 0.8", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "4",
           "--response", "C", "--ripple", "0.1", "--f-low", "1800", "--f-high", "2050",
           "--thickness", "0.8"]),
    "E": ("C N=3 0.5 dB 900-1000 MHz, Z 40, one end, 25/50 Ohm, h 1.5", True,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "3",
           "--response", "C", "--ripple", "0.5", "--f-low", "900", "--f-high", "1000",
           "--z-res", "40", "--thickness", "1.5"]),
    "F": ("C N=4 0.5 dB 2000-2200 MHz, one end, 25/50 Ohm, h 0.8", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "4",
           "--response", "C", "--ripple", "0.5", "--f-low", "2000", "--f-high", "2200",
           "--thickness", "0.8"]),
    "G": ("B N=4 1900-2200 MHz, Z 50, h 0.8", True,
          ["--termination", "2", "--sections", "4", "--response", "B", "--f-low", "1900",
           "--f-high", "2200", "--z-res", "50", "--thickness", "0.8"]),
    "H": ("B N=4 1900-2200 MHz, Z 50, one end, 25/50 Ohm, h 0.8", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "4",
           "--response", "B", "--f-low", "1900", "--f-high", "2200", "--z-res", "50",
           "--thickness", "0.8"]),
    "I": ("B N=3 1900-2200 MHz, Z 50, one end, 25/50 Ohm, h 0.8", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "3",
           "--response", "B", "--f-low", "1900", "--f-high", "2200", "--z-res", "50",
           "--thickness", "0.8"]),
    "J": ("B N=3 900-1000 MHz, Z 40, one end, 25/50 Ohm, h 1.5", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "3",
           "--response", "B", "--f-low", "900", "--f-high", "1000", "--z-res", "40",
           "--thickness", "1.5"]),
    "K": ("C N=3 0.5 dB 2000-2200 MHz, one end, 25/50 Ohm, h 0.8", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "3",
           "--response", "C", "--ripple", "0.5", "--f-low", "2000", "--f-high", "2200",
           "--thickness", "0.8"]),
}


def centre(e):
    return math.sqrt(e[0] * e[1]) if e else None


def fmt(v, d=1):
    return "—" if v is None else ("%+.*f" % (d, v))


def read_s21_db(path):
    """(f in MHz, |S21| in dB) of a Touchstone file of either version (Hz, RI),
    S at the file's own references."""
    f, s21 = [], []
    with open(path) as fh:
        for line in fh:
            line = line.split("!")[0].strip()
            if not line or line[0] in "#[":
                continue
            v = [float(t) for t in line.split()]
            f.append(v[0] / 1e6)
            s21.append(20 * math.log10(max(abs(complex(v[3], v[4])), 1e-20)))
    return f, s21


def inband_loss(name, doc, out, suffix=""):
    """The worst |S21| loss across the requested band (the central 60 % for
    Butterworth) of the finest mesh's sweep, dB, and its limit."""
    path = os.path.join(out, name + suffix + ".s2p")
    if not os.path.exists(path):
        return None, None
    band = doc["inputs"]
    lo, hi = band["f_low_mhz"], band["f_high_mhz"]
    limit = 1.0
    if band["response"] == "B":
        f0 = math.sqrt(lo * hi)
        lo, hi = f0 - 0.3 * (hi - lo), f0 + 0.3 * (hi - lo)
    else:
        limit += band["ripple_db"]
    f, s21 = read_s21_db(path)
    worst = min(s for x, s in zip(f, s21) if lo <= x <= hi)
    return -worst, limit


def row(name, doc, out, suffix="", converged=None):
    what, default_converged, args = REQUESTS[name]
    converged = default_converged if converged is None else converged
    r, f = doc["response"], doc["fullwave"]
    level = "ripple" if "--ripple" in args else "3db"
    note = ""
    if f["edges_%s_mhz" % level] is None:
        # The board does not reach the ripple level: its -3 dB edges
        # against the ideal prototype's.
        level, note = "3db", " (−3 dB; the ripple level is not reached)"
    f0 = r["f0_mhz"]
    errs = f["edge_errors_pct"][level]
    shown = f["edges_%s_mhz" % level]
    mesh = f["mesh"]
    c_fw = centre(shown)
    if converged and f.get("extrapolated", {}).get(level):
        x = f["extrapolated"][level]
        errs, shown, c_fw = x["edge_errors_pct"], x["edges_mhz"], x["centre_mhz"]
        mesh = "coarse+normal → extrapolated (±%.2f %% of f0)" % x["mesh_error_pct_f0"]
    c_an = centre(r["edges_%s_mhz" % level])
    lo, hi = (errs or [None, None])
    loss, limit = inband_loss(name, doc, out, suffix)
    band = doc["inputs"]
    fbw = (band["f_high_mhz"] - band["f_low_mhz"]) / math.sqrt(band["f_low_mhz"] * band["f_high_mhz"])
    tol = 10.0 if fbw >= 0.08 else 15.0
    # A Chebyshev board without ripple-level edges misses the target whatever
    # its -3 dB edges do.
    edges_met = not note and errs is not None and None not in errs and max(abs(lo), abs(hi)) <= tol
    loss_met = loss is not None and loss <= limit
    centre_err = None if (c_fw is None or c_an is None) else 100 * (c_an - c_fw) / f0
    centre_met = centre_err is not None and abs(centre_err) <= 0.8
    # The same at -3 dB, where a pass band that dips below the ripple level
    # still has its edges.
    e3 = f["edges_3db_mhz"]
    if converged and f.get("extrapolated", {}).get("3db"):
        e3 = f["extrapolated"]["3db"]["edges_mhz"]
    c3_fw, c3_an = centre(e3), centre(r["edges_3db_mhz"])
    centre3_err = None if (c3_fw is None or c3_an is None) else 100 * (c3_an - c3_fw) / f0
    yes = lambda b: "met" if b else "not met"
    return "| %s | %s | %s%s | %s / %s (±%.0f: %s) | %s | %s | %s (%s); at −3 dB %s |" % (
        what, mesh, "—" if not shown else "%.0f–%.0f" % tuple(shown), note, fmt(lo), fmt(hi), tol,
        yes(edges_met),
        "—" if loss is None else "%.2f (≤ %.1f: %s)" % (loss, limit, yes(loss_met)),
        fmt(None if c_fw is None else 100 * (c_fw - f0) / f0),
        fmt(centre_err, 2), "±0.8: " + yes(centre_met), fmt(centre3_err, 2))


def runs(name, doc):
    f = doc["fullwave"]
    for lv in f.get("levels", [f]):
        yield "| %s | %s | %d | %d | %.0f | %s |" % (
            name, lv["mesh"], lv["cells"], lv["timesteps"], lv["wall_s"],
            "%.1f" % lv["end_energy_db"] if lv.get("end_energy_db") is not None else "—")


def tune_rows(name, doc, model_centres=None):
    """One row per --fullwave-tune run: the correction it was designed on, its
    full-wave edges and errors, the worst in-band loss, the board model's
    -3 dB centre (with that correction) less the full-wave's, the extraction's
    fit and the wall time. model_centres: the board model's -3 dB centres by
    run, for JSON files written before each run held them."""
    what, _, args = REQUESTS[name]
    t = doc["fullwave_tune"]
    band = doc["inputs"]
    chebyshev = "--ripple" in args
    limit = 1.0 + (band["ripple_db"] or 0.0) if chebyshev else 1.0
    fbw = (band["f_high_mhz"] - band["f_low_mhz"]) / math.sqrt(band["f_low_mhz"] * band["f_high_mhz"])
    tol = 10.0 if fbw >= 0.08 else 15.0
    met = lambda errs: "met" if errs and None not in errs and max(map(abs, errs)) <= tol else "not met"
    for run in t["runs"]:
        f = run["fullwave"]
        f0 = f["f0_mhz"]
        c = run["designed_on"]
        corr = "none" if not c["end_pf"] else "k ×%s; ends %s pF; taps %s mm" % (
            "/".join("%.2f" % k for k in c["coupling_scale"]),
            "/".join("%+.2f" % v for v in c["end_pf"]),
            "/".join("%+.2f" % v for v in c["tap_shift_mm"]))
        e3, i3 = f["edges_3db_mhz"], f["ideal_edges_3db_mhz"]
        bw = band["f_high_mhz"] - band["f_low_mhz"]
        err3 = None if not (e3 and i3) else [100 * (e3[0] - i3[0]) / bw, 100 * (e3[1] - i3[1]) / bw]
        judged = "%s, %s / %s (±%.0f: %s)" % (
            "—" if not e3 else "%.0f–%.0f" % tuple(e3), fmt(err3[0] if err3 else None),
            fmt(err3[1] if err3 else None), tol, met(err3))
        if chebyshev:
            er, errs = f["edges_ripple_mhz"], run["edge_errors_pct"]
            ripple = "%s, %s / %s (%s)" % ("not reached" if not er else "%.0f–%.0f" % tuple(er),
                                           fmt(errs[0] if errs else None),
                                           fmt(errs[1] if errs else None), met(errs))
        else:
            ripple = "(Butterworth: the −3 dB edges are judged)"
        loss = run["inband_loss_db"]
        bm = run.get("board_model", {}).get("edges_3db_mhz")
        c_bm = centre(bm) if bm else (model_centres or {}).get(run["run"])
        d_c = None if (c_bm is None or not e3) else 100 * (c_bm - centre(e3)) / f0
        ex = run["extraction"]
        kept = " (kept)" if run["run"] == t["kept_run"] else ""
        wall = "from file" if f.get("model") == "file" else "%.0f" % f["wall_s"]
        yield "| %s | %d%s | %s | %s | %s | %s (≤ %.1f: %s) | %s | %.2f → %.2f | %s |" % (
            name, run["run"], kept, corr, judged, ripple,
            "—" if loss is None else "%.2f" % loss, limit,
            "met" if loss is not None and loss <= limit else "not met",
            fmt(d_c, 2), ex["rms_before_db"], ex["rms_after_db"], wall)


def run_board(a, args, stem, path):
    """One board's lorvexad run: its JSON at path; its Touchstone file, plot
    and stderr as DIR/stem.s2p, .png and .log."""
    cmd = [a.lorvexad] + COMMON + args + [
        "--fullwave-threads", a.threads, "--json", path,
        "--fullwave-s2p", os.path.join(a.out, stem + ".s2p"),
        "--plot", os.path.join(a.out, stem + ".png")]
    with open(os.path.join(a.out, stem + ".log"), "w") as log:
        subprocess.run(cmd, stderr=log, check=False)


def main_tune(a, only):
    print("| request | run | designed on the correction | full-wave −3 dB edges, MHz, errors against the "
          "ideal's, % of BW | ripple-level edges, errors against the request | worst in-band loss, dB | "
          "board model's −3 dB centre − full-wave's, % of f0 | extraction rms, dB | openEMS wall time, s |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, (what, _, args) in REQUESTS.items():
        path = os.path.join(a.out, name + "-sm.json")
        if a.run and name in only:
            first = os.path.join(a.out, name + ".s2p")
            cmd = [a.lorvexad] + COMMON + args + [
                "--fullwave-tune", "--fullwave-mesh", "normal", "--fullwave-threads", a.threads,
                "--no-out", "--json", path, "--fullwave-s2p", os.path.join(a.out, name + "-sm.s2p"),
                "--plot", os.path.join(a.out, name + "-sm.png")]
            if os.path.exists(first):
                cmd += ["--fullwave-tune-from", first]
            with open(os.path.join(a.out, name + "-sm.log"), "w") as log:
                subprocess.run(cmd, stderr=log, check=False)
        if os.path.exists(path):
            with open(path) as fh:
                doc = json.load(fh)
            if "fullwave_tune" in doc:
                for line in tune_rows(name, doc):
                    print(line)
                print("| %s | stop: %s | | | | | | | |" % (name, doc["fullwave_tune"]["stop"]))


def main_tuned(a, picks):
    """The tune runs' layouts again, as recorded, on the extrapolated mesh."""
    docs = {}
    for pick in picks:
        name, k = pick.split(":")
        path = os.path.join(a.out, name + "-tuned.fw.json")
        if a.run:
            run_board(a, REQUESTS[name][2] + ["--layout-from", os.path.join(a.out, name + "-sm.json"),
                                              "--from-run", k, "--fullwave-converge"],
                      name + "-tuned", path)
        if os.path.exists(path):
            with open(path) as fh:
                docs[name] = (k, json.load(fh))
    print("| request | tune run | mesh | full-wave edges, MHz | edge errors, % of BW | worst in-band loss, dB | "
          "full-wave centre vs f0, % | corrected board model's centre − full-wave's, % of f0 |")
    print("|---|---|---|---|---|---|---|---|")
    for name, (k, doc) in docs.items():
        if "error" in doc.get("fullwave", {}) or "levels" not in doc.get("fullwave", {}):
            print("| %s | %s | failed | | | | | |" % (REQUESTS[name][0], k))
            continue
        line = row(name, doc, a.out, "-tuned", converged=True)
        print(line.replace("| %s |" % REQUESTS[name][0], "| %s | %s |" % (REQUESTS[name][0], k), 1))
    print()
    print("| request | mesh | cells | time steps | wall time, s | end energy, dB |")
    print("|---|---|---|---|---|---|")
    for name, (k, doc) in docs.items():
        if "levels" in doc.get("fullwave", {}):
            for line in runs(name, doc):
                print(line)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--lorvexad", default="lorvexad")
    p.add_argument("--out", required=True)
    p.add_argument("--threads", default="2")
    p.add_argument("--run", action="store_true")
    p.add_argument("--only", default=",".join(REQUESTS))
    p.add_argument("--tune", action="store_true")
    p.add_argument("--tuned", default="")
    p.add_argument("--extra", default="", help="more lorvexad options for every run, given as "
                   "--extra=\"--fullwave-tune-prior 3\"")
    a = p.parse_args()
    COMMON.extend(a.extra.split())
    os.makedirs(a.out, exist_ok=True)
    only = a.only.split(",")
    if a.tuned:
        main_tuned(a, a.tuned.split(","))
        return
    if a.tune:
        main_tune(a, only)
        return
    docs = {}
    for name, (what, converged, args) in REQUESTS.items():
        path = os.path.join(a.out, name + ".fw.json")
        if a.run and name in only:
            extra = ["--fullwave-converge"] if converged else ["--fullwave", "--fullwave-mesh", "normal"]
            run_board(a, args + extra + ["--no-out"], name, path)
        if os.path.exists(path):
            with open(path) as fh:
                docs[name] = json.load(fh)
    print("| request | mesh | full-wave edges, MHz | edge errors, % of BW | worst in-band loss, dB | "
          "full-wave centre vs f0, % | board model's centre − full-wave's, % of f0 |")
    print("|---|---|---|---|---|---|---|")
    for name, (what, _, _) in REQUESTS.items():
        if name not in docs:
            print("| %s | not run | | | | | |" % what)
        elif "error" in docs[name].get("fullwave", {}):
            print("| %s | failed: %s | | | | | |" % (what, docs[name]["fullwave"]["error"].splitlines()[0]))
        else:
            print(row(name, docs[name], a.out))
    print()
    print("| request | mesh | cells | time steps | wall time, s | end energy, dB |")
    print("|---|---|---|---|---|---|")
    for name, doc in docs.items():
        if "error" not in doc.get("fullwave", {}):
            for line in runs(name, doc):
                print(line)


if __name__ == "__main__":
    main()
