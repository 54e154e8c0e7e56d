#!/usr/bin/env python3
"""Runs start_calls_probe.exe under Wine with the relay trace and reads which
calls the probe's own process made to start programs and open documents:
CreateProcessW for each (the engine's two programs, and up to XP the help,
the home page and the mail, which later ones hand to the desktop's shell),
never a ShellExecute* call nor the ANSI CreateProcessA.

    start_calls_trace_test.py WINE_ENV.sh PROBE.exe
"""
import os
import re
import subprocess
import sys

LINE = re.compile(r"^([0-9a-f]+):([0-9a-f]+):(.*)$")


def main():
    wine_env, probe = sys.argv[1], sys.argv[2]
    # The prefix's settings, then the trace in place of their silence.
    command = 'source "$1" && export WINEDEBUG=+pid,+relay,+loaddll && exec wine "$2"'
    run = subprocess.run(["bash", "-c", command, "trace", wine_env, probe], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=240)
    out = run.stdout.decode("latin-1")
    print(out)
    trace = run.stderr.decode("latin-1").splitlines()
    name = os.path.basename(probe).lower()
    probe_pid = None
    for line in trace:
        m = LINE.match(line)
        if m and "loaddll" in m.group(3) and m.group(3).lower().rstrip().find(name) >= 0:
            probe_pid = m.group(1)
            break
    failures = []
    if run.returncode != 0:
        failures.append("the probe ended with %d" % run.returncode)
    if probe_pid is None:
        print("\n".join(trace[:40]))
        failures.append("no trace of the probe's process")
    own = [LINE.match(l).group(3) for l in trace if LINE.match(l) and LINE.match(l).group(1) == probe_pid]
    calls = [re.search(r"Call ([A-Za-z0-9_]+)\.([A-Za-z0-9_]+)\(", l) for l in own]
    called = [(m.group(1).lower(), m.group(2)) for m in calls if m]
    # kernel32 hands its CreateProcessW on to kernelbase; the probe's own
    # calls are the ones into kernel32.
    creates = [c for c in called if c == ("kernel32", "CreateProcessW")]
    shell = sorted({f for d, f in called if f.startswith("ShellExecute")})
    ansi = [c for c in called if c[1] == "CreateProcessA" and c[0] == "kernel32"]
    print("probe process %s: %d calls traced, %d CreateProcessW, ShellExecute*: %s, CreateProcessA: %d"
          % (probe_pid, len(called), len(creates), shell or "none", len(ansi)))
    if len(called) < 100:
        failures.append("the relay trace holds too few of the probe's calls to tell (%d)" % len(called))
    # From Vista on the desktop's shell starts the help, home page and mail
    # in its own process.
    major = re.search(r"^windows (\d+)", out, re.M)
    expected = 5 if major and int(major.group(1)) < 6 else 2
    if not major:
        failures.append("the probe did not say which Windows it saw")
    if len(creates) != expected:
        failures.append("%d CreateProcessW calls, expected %d (net, RunDll32%s)"
                        % (len(creates), expected, ", help, home page, mail" if expected == 5 else ""))
    if shell:
        failures.append("ShellExecute called: %s" % ", ".join(shell))
    if ansi:
        failures.append("CreateProcessA called %d times" % len(ansi))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
