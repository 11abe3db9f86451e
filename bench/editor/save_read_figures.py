#!/usr/bin/env python3
"""Runs the document save and read benchmarks once each, with repetitions, and prints the medians
of Zeph against its peers (sox for saving, libsndfile for reading) with their ratios.

    bench/editor/save_read_figures.py [bench folder, default build/release/bench] [repetitions, default 5]

The save figures are wall time (Zeph's includes the sync before the replace; sox does not sync)
and processor time (cpu_ms: the whole process for Zeph, sox's own rusage for sox)."""

import json
import subprocess
import sys


def medians(executable, repetitions):
    out = subprocess.run(
        [executable, f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            figures[b["run_name"]] = b
    return figures


def find(figures, prefix):
    for name, b in figures.items():
        if name.startswith(prefix):
            return b
    raise SystemExit(f"no benchmark {prefix}")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench"
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    save = medians(f"{folder}/document_save_bench", repetitions)
    read = medians(f"{folder}/document_read_bench", repetitions)

    print(f"medians of {repetitions} runs")
    for kind in ("WAVE", "AIFF"):
        zeph = find(save, f"BM_ZephSave{kind}")
        sox = find(save, f"BM_SoxConvert{kind}")
        print(f"save 10 min stereo 16-bit as {kind}: Zeph {zeph['real_time']:.0f} ms wall, "
              f"{zeph['cpu_ms']:.0f} ms CPU; sox {sox['real_time']:.0f} ms wall, {sox['cpu_ms']:.0f} ms CPU; "
              f"wall ratio {zeph['real_time'] / sox['real_time']:.2f} (goal <= 1.2), "
              f"CPU ratio {zeph['cpu_ms'] / sox['cpu_ms']:.2f} (goal <= 1)")
    for bits in (16, 24):
        zeph = find(read, f"ZephRead/{bits}")
        sndfile = find(read, f"SndfileRead/{bits}")
        goal = " (goal >= 3)" if bits == 24 else ""
        print(f"read {bits}-bit through the edit list: Zeph {zeph['items_per_second'] / 1e6:.0f} M frames/s, "
              f"libsndfile {sndfile['items_per_second'] / 1e6:.0f} M frames/s, "
              f"ratio {zeph['items_per_second'] / sndfile['items_per_second']:.2f}{goal}")
    for bits in (16, 24):
        o = find(read, f"OverviewBuild/{bits}")
        goal = " (goal >= 3)" if bits == 16 else ""
        print(f"overview {bits}-bit stereo: {o['items_per_second'] / 1e6:.0f} M frames/s, "
              f"{o['bytes_per_second'] / 1e9:.2f} GB/s of audio{goal}")


if __name__ == "__main__":
    main()
