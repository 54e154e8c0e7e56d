#!/usr/bin/env python3
"""Fails when a page of the docs names something the tree no longer has.

Every name in backticks and every path in the text of the page must exist:
a path (one with a slash, or a file pattern) as a file or folder of the tree,
a test as "Suite.Name" as a TEST of that suite and name, any other name (each
part of "ns::Name", "Name()" or "Name<T>") as a word of the sources. Paths
below folders the build makes (build/) and outside the tree, and quoted
texts with blanks (command lines), are passed by.

Usage: check_doc_names.py ROOT PAGE...
"""
import fnmatch
import os
import re
import sys

SOURCE_ENDINGS = (".h", ".cpp", ".rc", ".cmake", ".txt", ".py", ".sh")
TEST_NAME = re.compile(r"^([A-Z]\w*)\.([A-Z]\w*)$")
IDENTIFIER = re.compile(r"^[A-Za-z_]\w*$")


def read_tree(root):
    """The tree's files (relative paths, build/ left out), the words of its
    sources and its tests as "Suite.Name", in one walk."""
    files, words, tests = [], set(), set()
    for base, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build"]
        for name in names:
            path = os.path.join(base, name)
            files.append(os.path.relpath(path, root))
            if not name.endswith(SOURCE_ENDINGS):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            words.update(re.findall(r"[A-Za-z_]\w*", text))
            for suite, test in re.findall(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", text):
                tests.add(suite + "." + test)
    return files, words, tests


def top_folders(root):
    return {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)) and not d.startswith(".")}


def path_exists(root, path, files):
    path = path.rstrip("/.,;:")
    if any(ch in path for ch in "*?"):
        # A pattern matches a file anywhere, or below the folder it names.
        return any(fnmatch.fnmatch(f, path) or fnmatch.fnmatch(f, "*/" + path) for f in files)
    return os.path.exists(os.path.join(root, path))


def check(root, page):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    files, words, tests = read_tree(root)
    tops = top_folders(root) - {"build"}
    missing = []
    quoted = re.findall(r"`([^`\n]+)`", text)
    for name in quoted:
        name = name.strip()
        if re.search(r"\s", name):
            continue  # a command line or a phrase, not a name
        if "/" in name or name.startswith("*."):
            if (name.startswith("*.") or name.split("/")[0] in tops) and not path_exists(root, name, files):
                missing.append("path " + name)
            continue
        if TEST_NAME.match(name):
            if name not in tests:
                missing.append("test " + name)
            continue
        bare = re.sub(r"<[^>]*>$", "", name.replace("()", ""))
        parts = bare.split("::")
        if all(IDENTIFIER.match(p) for p in parts):
            for part in parts:
                if part not in words:
                    missing.append("name " + name)
                    break
    # Paths in the running text: those below a folder of the tree.
    prose = re.sub(r"`[^`\n]+`", " ", text)
    prose = re.sub(r"\[[^\]]*\]\(([^)]*)\)", r" \1 ", prose)
    for path in re.findall(r"(?<![\w./-])((?:[\w.-]+/)+[\w.*-]*)", prose):
        if path.split("/")[0] in tops and not path_exists(root, path, files):
            missing.append("path " + path)
    return missing


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1])
        return 2
    root = argv[1]
    bad = 0
    for page in argv[2:]:
        for what in check(root, page):
            print("%s: names a %s that does not exist" % (os.path.relpath(page, root), what))
            bad += 1
    if bad == 0:
        print("every name and path of %d page(s) exists" % (len(argv) - 2))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
