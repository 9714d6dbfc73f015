#!/usr/bin/python3
"""The full-wave targets table of docs/FULLWAVE.md: four requests designed by the
accurate method, exported, and simulated in openEMS (lossless, no ESL).

    tools/fullwave-targets.py --lorvexad build/lorvexad --out DIR [--threads 2] [--run]

With --run each request is designed and run (A and B on two meshes and
extrapolated, C and D on the normal mesh; tens of minutes each); without
it the JSON files already in DIR are read. Prints the table in Markdown.
Targets of the full-wave check: both edges within +-10 % of the bandwidth
(+-15 % below a fractional bandwidth of 8 %), in-band loss at most the ripple
+ 1 dB, and the analysis's centre within 0.8 % of the extrapolated one.
"""
import argparse
import json
import math
import os
import subprocess
import sys

COMMON = ["design", "--method", "accurate", "--lossless", "--cs-esl-nh", "0", "--analyse",
          "--progress"]
REQUESTS = {
    "A": ("C N=3 0.5 dB 900-1000 MHz, Z 40, h 1.5", True,
          ["--termination", "2", "--sections", "3", "--response", "C", "--ripple", "0.5",
           "--f-low", "900", "--f-high", "1000", "--z-res", "40", "--thickness", "1.5"]),
    "B": ("C N=4 0.5 dB 2000-2200 MHz, h 0.8", True,
          ["--termination", "2", "--sections", "4", "--response", "C", "--ripple", "0.5",
           "--f-low", "2000", "--f-high", "2200", "--thickness", "0.8"]),
    "C": ("B N=5 1500-1600 MHz, Z 50, h 1.5", False,
          ["--termination", "2", "--sections", "5", "--response", "B", "--f-low", "1500",
           "--f-high", "1600", "--z-res", "50", "--thickness", "1.5"]),
    "D": ("C N=6 0.1 dB 600-720 MHz, one end, 25/50 Ohm, h 1.5", False,
          ["--termination", "1", "--r-source", "25", "--r-load", "50", "--sections", "6",
           "--response", "C", "--ripple", "0.1", "--f-low", "600", "--f-high", "720",
           "--thickness", "1.5"]),
}


def centre(e):
    return math.sqrt(e[0] * e[1]) if e else None


def fmt(v, d=1):
    return "—" if v is None else ("%+.*f" % (d, v))


def row(name, doc):
    what, converged, args = REQUESTS[name]
    r, f = doc["response"], doc["fullwave"]
    band = doc["inputs"]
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
    return "| %s | %s | %s%s | %s / %s | %.2f | %s | %s |" % (
        what, mesh, "—" if not shown else "%.0f–%.0f" % tuple(shown), note, fmt(lo), fmt(hi),
        f["il_f0_db"], fmt(None if c_fw is None else 100 * (c_fw - f0) / f0),
        fmt(None if (c_fw is None or c_an is None) else 100 * (c_an - c_fw) / c_fw))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--lorvexad", default="lorvexad")
    p.add_argument("--out", required=True)
    p.add_argument("--threads", default="2")
    p.add_argument("--run", action="store_true")
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    print("| request | mesh | full-wave edges, MHz | edge errors, % of BW | IL at f0, dB | "
          "full-wave centre vs f0, % | analysis centre vs full-wave, % |")
    print("|---|---|---|---|---|---|---|")
    for name, (what, converged, args) in REQUESTS.items():
        path = os.path.join(a.out, name + ".fw.json")
        if a.run:
            extra = ["--fullwave-converge"] if converged else ["--fullwave", "--fullwave-mesh", "normal"]
            cmd = [a.lorvexad] + COMMON + args + extra + [
                "--fullwave-threads", a.threads, "--no-out", "--json", path,
                "--fullwave-s2p", os.path.join(a.out, name + ".s2p"),
                "--plot", os.path.join(a.out, name + ".png")]
            with open(os.path.join(a.out, name + ".log"), "w") as log:
                subprocess.run(cmd, stderr=log, check=False)
        if not os.path.exists(path):
            print("| %s | not run | | | | | |" % what)
            continue
        with open(path) as fh:
            print(row(name, json.load(fh)))


if __name__ == "__main__":
    main()
