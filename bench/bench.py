#!/usr/bin/env python3
"""Runs every benchmark of bench/ once and prints one table.

Called by bench/run.sh, which builds the executables, prepares the bench's
own Wine prefix, keeps its wineserver running and provides a display. Every
timed Windows process is started through `wine` from here, so that ours and
the reference pay the same start-up.
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MAIN_TITLE = "Quietlynx V3.41"
FLOOR_TITLE = "Quietlynx floor"


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(argv, check=True):
    # Output goes through a file, not a pipe: a Wine system process started
    # on the way (services.exe, explorer.exe) inherits the handles and would
    # hold a pipe open long after the program ended.
    with tempfile.TemporaryFile() as out:
        r = subprocess.run(["wine"] + argv, stdin=subprocess.DEVNULL, stdout=out,
                           stderr=subprocess.STDOUT)
        out.seek(0)
        text = out.read().decode("latin-1").replace("\r", "")
    if check and r.returncode != 0:
        sys.exit("failed: wine %s (exit %d)\n%s" % (" ".join(argv), r.returncode, text))
    return r.returncode, text


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def ms(seconds):
    return seconds * 1000.0


def alternating(rounds, targets):
    """{name: [result, ...]} of measure() for each (name, measure) of
    targets, `rounds` rounds that alternate which goes first, after one
    unrecorded round (page cache and wineserver warm)."""
    results = {name: [] for name, _ in targets}
    for rnd in range(rounds + 1):
        order = targets if rnd % 2 == 0 else list(reversed(targets))
        for name, measure in order:
            r = measure()
            if rnd > 0:
                results[name].append(r)
    return results


class Bench:
    def __init__(self, args):
        self.args = args
        b = os.path.join(args.win_build, "bench")
        self.exe = os.path.join(args.win_build, "app", "quietlynx.exe")
        self.state = os.path.join(b, "bench_state.exe")
        self.sc_config = os.path.join(b, "bench_sc_config.exe")
        self.probe = os.path.join(b, "bench_ready_probe.exe")
        self.floor = os.path.join(b, "bench_floor_dialog.exe")
        self.floor_v6 = os.path.join(b, "bench_floor_dialog_v6.exe")
        self.empty = os.path.join(b, "bench_empty_process.exe")
        self.refresh = os.path.join(b, "bench_refresh.exe")
        self.rows = []

    # --- state -------------------------------------------------------------
    def prepare(self):
        wine([self.state, "prepare"])

    def check_applied(self, who):
        rc, out = wine([self.state, "check"], check=False)
        if rc != 0:
            sys.exit("%s did not make every change:\n%s" % (who, out))
        return out.strip().splitlines()[-1]

    # --- 1. command-line apply ----------------------------------------------
    def batch_file(self, script):
        """The script way as an admin writes it: one batch file of reg/sc
        commands, run by one command interpreter."""
        def arg(a):
            return '"%s"' % a if any(c in a for c in ' &()^<>|,;=') and a != "start=" else a
        lines = ["@echo off"]
        for cmd in script:
            if cmd[:2] == ["sc", "config"]:
                # Wine's sc.exe has no "config"; the bench's stand-in makes the
                # same call in a process of its own, as sc.exe would.
                cmd = [win_path(self.sc_config)] + cmd[1:]
            lines.append(" ".join(arg(a) for a in cmd))
        path = os.path.join(self.args.win_build, "bench", "apply_reference.cmd")
        with open(path, "w", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def apply(self):
        print("== 1. Command-line apply: quietlynx.exe vs. a batch file of reg/sc commands")
        ids = wine([self.state, "ids"])[1].split()
        script = [line.split("\t") for line in wine([self.state, "script"])[1].splitlines()
                  if line.strip()]
        batch = self.batch_file(script)
        print("   tweaks applied: %s (15 left out: its fixed 10 s wait)" % " ".join(ids))
        print("   batch file: %d commands (%d reg, %d sc config, %d sc stop), run by one "
              "`wine cmd /c`; 16 needs none on Wine (no support account to delete)" % (
                  len(script), sum(c[0] == "reg" for c in script),
                  sum(c[:2] == ["sc", "config"] for c in script),
                  sum(c[:2] == ["sc", "stop"] for c in script)))

        def ours():
            wine([self.exe] + ids)

        def script_way():
            # The services are stopped: "sc stop" is refused, as it is for
            # our program's StopNamedService; the batch goes on regardless.
            wine(["cmd", "/c", win_path(batch)], check=False)

        verdicts = set()

        def applying(name, fn):
            def measure():
                self.prepare()
                t = timed(fn)
                verdicts.add(self.check_applied(name))
                return t
            return measure

        times = alternating(self.args.apply_runs, [("ours", applying("ours", ours)),
                                                   ("script", applying("script", script_way))])
        o = statistics.median(times["ours"])
        s = statistics.median(times["script"])
        print("   ours   runs (ms): %s" % " ".join("%.0f" % ms(t) for t in times["ours"]))
        print("   batch  runs (ms): %s" % " ".join("%.0f" % ms(t) for t in times["script"]))
        print("   every run checked afterwards: %s" % "; ".join(sorted(verdicts)))
        print("   median: ours %.0f ms, batch file %.0f ms (%.0f ms per command)" % (
            ms(o), ms(s), ms(s) / len(script)))
        ratio = s / o
        self.rows.append(("command-line apply, %d tweaks" % len(ids), "%.0f ms" % ms(o),
                          "%.0f ms (batch file, %d commands)" % (ms(s), len(script)),
                          "%.1fx faster" % ratio, ">= 20x faster", ratio >= 20.0))

    # --- 1b. a number that does nothing vs. an empty process -----------------
    def empty_run(self):
        print("== 1b. quietlynx.exe 13 (applies nothing) vs. an empty process of the same build")
        runs = alternating(self.args.empty_runs, [
            ("ours", lambda: timed(lambda: wine([self.exe, "13"]))),
            ("empty", lambda: timed(lambda: wine([self.empty])))])
        o = statistics.median(runs["ours"])
        e = statistics.median(runs["empty"])
        print("   ours  runs (ms): %s" % " ".join("%.0f" % ms(t) for t in runs["ours"]))
        print("   empty runs (ms): %s" % " ".join("%.0f" % ms(t) for t in runs["empty"]))
        print("   median: ours %.0f ms, empty process %.0f ms" % (ms(o), ms(e)))
        ratio = o / e
        self.rows.append(("quietlynx.exe 13 (does nothing)", "%.0f ms" % ms(o),
                          "%.0f ms (empty process)" % ms(e), "%.2fx" % ratio, "<= 1.5x",
                          ratio <= 1.5))

    # --- 2. start-up to ready ------------------------------------------------
    def probe_run(self, title, exe, *args):
        rc, out = wine([self.probe, title, win_path(exe)] + list(args), check=False)
        fields = dict(kv.split("=", 1) for kv in out.split() if "=" in kv)
        if rc != 0 or "ready_ms" not in fields:
            sys.exit("start-up probe failed for %s:\n%s" % (exe, out))
        return float(fields["ready_ms"]), float(fields["found_ms"]), int(fields["peak_ws"])

    def startup(self):
        print("== 2. Start-up to ready: main dialog visible with its marks vs. an empty dialog")
        # The state every mark refers to: all benchmarked tweaks in effect.
        self.prepare()
        wine([self.exe] + wine([self.state, "ids"])[1].split())
        self.check_applied("ours")
        # The reference is the empty dialog that loads what the window itself
        # needs: common controls 6 (the program's manifest) and the rich edit.
        # The plain floor and the one with common controls alone are shown
        # for the breakdown.
        window = ["--common-controls", "--rich-edit"]
        targets = [("ours", MAIN_TITLE, self.exe, []), ("floor", FLOOR_TITLE, self.floor, []),
                   ("v6", FLOOR_TITLE, self.floor_v6, ["--common-controls"]),
                   ("window", FLOOR_TITLE, self.floor_v6, window)]
        runs = alternating(self.args.start_runs, [
            (name, lambda title=title, exe=exe, extra=extra: self.probe_run(title, exe, *extra))
            for name, title, exe, extra in targets])
        med = {k: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v),
                   statistics.median(r[2] for r in v)) for k, v in runs.items()}
        for k in ("ours", "window"):
            print("   %-6s ready (ms): %s" % (k, " ".join("%.0f" % r[0] for r in runs[k])))
        print("   (the floors' title is in their template: first seen = window created; the "
              "main dialog sets its caption in OnInitDialog, after its controls, menus and "
              "description pane and before BuildTree and RefreshStatus)")
        print("   medians (floor: the empty dialog alone; v6: with common controls 6 loaded; "
              "window: also the rich edit, what the main dialog's window needs):")
        for k in ("ours", "floor", "v6", "window"):
            print("   %-6s title first seen %3.0f ms, visible %3.0f ms (%2.0f ms between), "
                  "peak working set %.1f MB" % (
                      k, med[k][1], med[k][0], med[k][0] - med[k][1], med[k][2] / 1048576.0))
        ratio = med["ours"][0] / med["window"][0]
        self.rows.append(("start-up to ready", "%.0f ms" % med["ours"][0],
                          "%.0f ms (empty dialog, cc6 + rich edit)" % med["window"][0],
                          "%.2fx" % ratio, "<= 1.3x", ratio <= 1.3))
        self.peak = (med["ours"][2], med["window"][2])

    # --- 3. RefreshStatus ----------------------------------------------------
    def refresh_status(self):
        print("== 3. One RefreshStatus (in-process, real tree) vs. the bare platform calls")
        _, out = wine([self.refresh, str(self.args.refresh_iterations)])
        f = {}
        for line in out.splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                f[k] = float(v)
        us = lambda k: f[k] / 1000.0
        print("   %d iterations each, alternating; timing harness: QueryPerformanceCounter, "
              "median" % f["iterations"])
        print("   RefreshStatus  median %.0f us (p10 %.0f, p90 %.0f)" % (
            us("refresh_ns"), us("refresh_p10_ns"), us("refresh_p90_ns")))
        print("   bare calls     median %.0f us (p10 %.0f, p90 %.0f)" % (
            us("bare_ns"), us("bare_p10_ns"), us("bare_p90_ns")))
        print("   breakdown: %.0f us of a refresh inside the seams (registry %.0f, services "
              "%.0f); the same refresh against the in-memory platform %.0f us (the dialog's "
              "own share: tree marks, wait cursor, engine)" % (
                  us("platform_ns"), us("platform_registry_ns"), us("platform_services_ns"),
                  us("refresh_memory_ns")))
        print("   start-up's share, in-process: first Create of the dialog %.0f us; in a hidden "
              "dialog BuildTree %.0f us, the refresh after it %.0f us" % (
                  us("create_ns"), us("hidden_build_ns"), us("hidden_refresh_ns")))
        kinds = [("reg_open", "RegOpenKeyExA"), ("reg_query", "RegQueryValueExA"),
                 ("reg_close", "RegCloseKey"), ("sc_open_manager", "OpenSCManagerA"),
                 ("sc_open_service", "OpenServiceA"), ("sc_query", "QueryServiceConfigA"),
                 ("sc_close", "CloseServiceHandle")]
        same = all(f["engine_" + k] == f["bare_" + k] for k, _ in kinds) and \
            f["engine_reg_other"] == 0 and f["engine_sc_other"] == 0
        print("   platform calls per refresh (dialog / bare): " + ", ".join(
            "%s %d/%d" % (n, f["engine_" + k], f["bare_" + k]) for k, n in kinds) +
            (" - identical" if same else " - DIFFERENT"))
        if not same:
            sys.exit("the bare call list no longer matches what RefreshStatus calls")
        ratio = f["refresh_ns"] / f["bare_ns"]
        self.rows.append(("RefreshStatus, one call", "%.1f ms" % (f["refresh_ns"] / 1e6),
                          "%.1f ms (bare calls)" % (f["bare_ns"] / 1e6), "%.2fx" % ratio,
                          "<= 1.5x", ratio <= 1.5))

    # --- 4. size and memory --------------------------------------------------
    def size_and_memory(self):
        print("== 4. Size and memory")
        stripped = os.path.join(self.args.win_build, "bench", "quietlynx.stripped.exe")
        subprocess.run(["i686-w64-mingw32-strip", "-o", stripped, self.exe], check=True)
        size = os.path.getsize(stripped)
        print("   quietlynx.exe %d bytes as built, %d bytes stripped" % (
            os.path.getsize(self.exe), size))
        limit = 300 * 1024
        self.rows.append(("quietlynx.exe stripped", "%d B (%.0f KB)" % (size, size / 1024.0),
                          "300 KB = %d B" % limit, "%.2fx" % (size / float(limit)),
                          "< 300 KB", size < limit))
        ours, floor = self.peak
        self.rows.append(("peak working set, dialog up", "%.1f MB" % (ours / 1048576.0),
                          "%.1f MB (empty dialog, cc6 + rich edit)" % (floor / 1048576.0),
                          "%.2fx" % (ours / float(floor)), "(none)", None))

    # --- 5. native engine benchmark -----------------------------------------
    def native_query(self):
        exe = os.path.join(self.args.native_build, "bench", "bench_query")
        if not os.path.exists(exe):
            print("== 5. native QueryTweak benchmark: not built (libbenchmark-dev missing)")
            return
        print("== 5. QueryTweak over all ids, native, in-memory platform (Google Benchmark)")
        out_json = os.path.join(self.args.native_build, "bench", "bench_query.json")
        r = subprocess.run([exe, "--benchmark_min_time=0.1", "--benchmark_out=" + out_json,
                            "--benchmark_out_format=json"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            sys.exit("bench_query failed:\n" + r.stdout)
        results = json.load(open(out_json))["benchmarks"]
        by_name = {b["name"]: b for b in results}
        for name in ("QueryAllIds/0", "QueryAllIds/1"):
            b = by_name[name]
            print("   %-14s %8.0f ns per sweep of 28 ids (%s, %d in effect)" % (
                name, b["real_time"], b.get("label", ""), b.get("in_effect", 0)))
        slow = sorted((b for b in results if b["name"].startswith("QueryOneId/")),
                      key=lambda b: -b["real_time"])[:3]
        print("   slowest single ids: " + ", ".join(
            "%s %.0f ns" % (b["name"].split("/")[1], b["real_time"]) for b in slow))
        b = by_name["QueryAllIds/1"]
        self.rows.append(("QueryTweak 0-27, native memory", "%.1f us" % (b["real_time"] / 1000),
                          "-", "-", "regressions only", None))

    # --- table ---------------------------------------------------------------
    def table(self):
        header = ("figure", "ours", "reference", "ratio", "target", "met?")
        rows = [header] + [r[:5] + ("-" if r[5] is None else "yes" if r[5] else "NO",)
                           for r in self.rows]
        widths = [max(len(r[i]) for r in rows) for i in range(len(header))]
        print()
        print("Quietlynx benchmarks, %s, %s, %s, load average %.1f" % (
            datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), wine_version(),
            cpu_name(), os.getloadavg()[0]))
        for i, r in enumerate(rows):
            print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
            if i == 0:
                print("  ".join("-" * w for w in widths))


def wine_version():
    try:
        return subprocess.run(["wine", "--version"], stdout=subprocess.PIPE,
                              text=True).stdout.strip()
    except OSError:
        return "wine ?"


def cpu_name():
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                return "%s x%d" % (line.split(":", 1)[1].strip(), os.cpu_count())
    except OSError:
        pass
    return platform.machine()


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--win-build", required=True)
    p.add_argument("--native-build", required=True)
    p.add_argument("--apply-runs", type=int, default=7)
    p.add_argument("--start-runs", type=int, default=15)
    p.add_argument("--empty-runs", type=int, default=15)
    p.add_argument("--refresh-iterations", type=int, default=100)
    args = p.parse_args()
    if not shutil.which("wine"):
        sys.exit("wine is not installed")
    b = Bench(args)
    started = time.perf_counter()
    b.apply()
    b.empty_run()
    b.startup()
    b.refresh_status()
    b.size_and_memory()
    b.native_query()
    # Leave the prefix in the before-state, ready for the next run.
    b.prepare()
    b.table()
    print("(bench took %.0f s)" % (time.perf_counter() - started))
    # A missed target is a finding, shown in the table, not a failed run.
    return 0


if __name__ == "__main__":
    sys.exit(main())
