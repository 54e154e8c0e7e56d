#!/usr/bin/env python3
"""Checks that the native suite pins every failure code of the in-memory
registry and service manager, and of the service manager's answers they
share with the state overlay.

Each failure return (a `kError...` constant other than kErrorSuccess on a
`return` line) is swapped for other codes, one swap at a time, in a copy of
the source tree; the native suite is rebuilt (without sanitizers) and run.
A swap that leaves every test green is a code that no test pins: the stand-in
could give the wrong code and the tests would not notice.

Usage: scripts/mutate_codes.py [--all] [--keep] [--jobs N] [--work DIR] [FILE...]
  --all   swap each code for every other code that file returns (default:
          one confusable code per return)
  FILE    sources to mutate, relative to the repository (default: the
          in-memory registry and service manager)
Exit status: 0 when every swap is caught, 1 when one survives, 2 when the
unmutated tree does not build or pass.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "mutate")
SRC = BLD = ""

DEFAULT_FILES = [
    "platform/memory/memory_registry.cpp",
    "platform/memory/memory_services.cpp",
    "platform/service_answers.cpp",
    "platform/value_answers.cpp",
]

# Win32 codes by the names the sources use for them.
CODES = {
    "kErrorFileNotFound": 2,
    "kErrorAccessDenied": 5,
    "kErrorInvalidHandle": 6,
    "kErrorInvalidParameter": 87,
    "kErrorInsufficientBuffer": 122,
    "kErrorInvalidAddress": 487,
    "kErrorMoreData": 234,
    "kErrorNoMoreItems": 259,
    "kErrorKeyDeleted": 1018,
    "kErrorInvalidServiceControl": 1052,
    "kErrorServiceAlreadyRunning": 1056,
    "kErrorServiceDisabled": 1058,
    "kErrorServiceDoesNotExist": 1060,
    "kErrorServiceCannotAcceptControl": 1061,
    "kErrorServiceNotActive": 1062,
}

# The code each one is most easily mistaken for: the swaps the companion's
# "refused" / "nothing to change" split would get wrong first.
CONFUSABLE = {
    2: 5, 5: 2, 6: 2, 87: 6, 122: 234, 234: 122, 259: 234, 487: 87, 1018: 6,
    1052: 1062, 1056: 1062, 1058: 5, 1060: 2, 1061: 1062, 1062: 1056,
}

# Each swap relinks every native test; lld does that in a fraction of the time.
LINKER = ["-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld"] if shutil.which("ld.lld") else []

TOKEN = re.compile(r"\bkError[A-Z]\w*")


def sites(text):
    """(offset, name, code) of each failure constant on a return line."""
    found = []
    pos = 0
    for line in text.splitlines(keepends=True):
        code_part = line.split("//", 1)[0]
        if re.search(r"\breturn\b", code_part):
            for m in TOKEN.finditer(code_part):
                name = m.group(0)
                if name == "kErrorSuccess":
                    continue
                if name not in CODES:
                    sys.exit(f"mutate_codes: unknown code {name}; add it to CODES")
                found.append((pos + m.start(), name, CODES[name]))
        pos += len(line)
    return found


def copy_tree():
    files = subprocess.run(
        ["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard"],
        check=True, capture_output=True, text=True).stdout.split("\n")
    if os.path.isdir(SRC):
        shutil.rmtree(SRC)
    for rel in filter(None, files):
        src = os.path.join(ROOT, rel)
        if not os.path.isfile(src):
            continue
        dst = os.path.join(SRC, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst)


def build_and_test(jobs):
    """None when the build fails, else the first failing test ('' if none)."""
    b = subprocess.run(["cmake", "--build", BLD, "-j", str(jobs)],
                       capture_output=True, text=True)
    if b.returncode != 0:
        return None
    t = subprocess.run(
        ["ctest", "--test-dir", BLD, "-j", str(jobs), "--timeout", "120",
         "--stop-on-failure"],
        capture_output=True, text=True)
    if t.returncode == 0:
        return ""
    failed = re.findall(r"\d+ - (\S+) \(", t.stdout)
    return failed[0] if failed else "ctest failed"


def write(path, text):
    # A fresh mtime on every write, so that ninja never takes a mutant for
    # the file it has just built.
    with open(path, "w") as f:
        f.write(text)
    now = time.time()
    os.utime(path, (now, now + write.tick))
    write.tick += 1


write.tick = 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--keep", action="store_true", help="keep build/mutate afterwards")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("--work", default=WORK, help="scratch folder (default build/mutate)")
    ap.add_argument("files", nargs="*", default=DEFAULT_FILES)
    args = ap.parse_args()
    global SRC, BLD
    work = os.path.abspath(args.work)
    SRC = os.path.join(work, "src")
    BLD = os.path.join(work, "build")

    started = time.time()
    copy_tree()
    os.makedirs(BLD, exist_ok=True)
    subprocess.run(["cmake", "-S", SRC, "-B", BLD, "-G", "Ninja", "-DQL_SANITIZE=OFF"] + LINKER,
                   check=True, capture_output=True)
    if build_and_test(args.jobs) != "":
        print("mutate_codes: the unmutated tree does not build or its native suite fails")
        return 2

    total = caught = 0
    survivors = []
    for rel in args.files:
        path = os.path.join(SRC, rel)
        with open(path) as f:
            original = f.read()
        found = sites(original)
        pool = sorted({code for _, _, code in found})
        for offset, name, code in found:
            line = original.count("\n", 0, offset) + 1
            swaps = [c for c in pool if c != code] if args.all else [CONFUSABLE[code]]
            for alt in swaps:
                total += 1
                write(path, original[:offset] + str(alt) + original[offset + len(name):])
                result = build_and_test(args.jobs)
                where = f"{rel}:{line} {name} ({code}) -> {alt}"
                if result is None:
                    # A mutant that does not compile changes no behaviour.
                    print(f"{where}: does not build")
                    total -= 1
                elif result:
                    caught += 1
                    print(f"{where}: caught by {result}")
                else:
                    survivors.append(where)
                    print(f"{where}: SURVIVED")
        write(path, original)

    minutes = (time.time() - started) / 60
    print(f"\n{caught} of {total} swaps caught ({len(survivors)} survived), {minutes:.1f} min")
    for s in survivors:
        print("  survived: " + s)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if not survivors else 1


if __name__ == "__main__":
    sys.exit(main())
