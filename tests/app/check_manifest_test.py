#!/usr/bin/env python3
"""scripts/check_manifest.py's verdicts on manifests written here: the
XP-readable trustInfo form passes, every other form and level fails."""
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import check_manifest  # noqa: E402

HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">\n')
CC6 = ('<dependency><dependentAssembly><assemblyIdentity type="win32" '
       'name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="X86" '
       'publicKeyToken="6595b64144ccf1df" language="*"/></dependentAssembly></dependency>\n')


def trust(level, ui="false", ns='xmlns="urn:schemas-microsoft-com:asm.v3"', tag="trustInfo"):
    inner = "asm" if ":" in tag else None
    p = inner + ":" if inner else ""
    return ('<%s %s><%ssecurity><%srequestedPrivileges><%srequestedExecutionLevel level="%s" '
            'uiAccess="%s"/></%srequestedPrivileges></%ssecurity></%s>\n'
            % (tag, ns, p, p, p, level, ui, p, p, tag))


def manifest(*parts):
    return (HEAD + "".join(parts) + "</assembly>\n").encode()


class Verdicts(unittest.TestCase):
    def test_cases(self):
        admin = trust("requireAdministrator")
        cases = (
            ("the program's form", manifest(CC6, admin), "requireAdministrator", True, []),
            ("asInvoker without common controls", manifest(trust("asInvoker")), "asInvoker", False, []),
            ("another level", manifest(CC6, admin), "asInvoker", True, ["execution level"]),
            ("no trustInfo", manifest(CC6), "requireAdministrator", True, ["0 trustInfo"]),
            ("trustInfo in asm.v2", manifest(CC6, trust("requireAdministrator",
                                                         ns='xmlns="urn:schemas-microsoft-com:asm.v2"')),
             "requireAdministrator", True, ["0 trustInfo"]),
            ("trustInfo by a prefix", manifest(CC6, trust("requireAdministrator",
                                                           ns='xmlns:asm="urn:schemas-microsoft-com:asm.v3"',
                                                           tag="asm:trustInfo")),
             "requireAdministrator", True, ["own default namespace"]),
            ("uiAccess true", manifest(CC6, trust("requireAdministrator", ui="true")),
             "requireAdministrator", True, ["uiAccess"]),
            ("no common controls", manifest(admin), "requireAdministrator", True, ["Common-Controls"]),
            ("common controls 5", manifest(CC6.replace("6.0.0.0", "5.8.0.0"), admin),
             "requireAdministrator", True, ["Common-Controls"]),
            ("two levels", manifest(CC6, admin, admin), "requireAdministrator", True, ["2 trustInfo"]),
            ("not XML", b"<assembly", "asInvoker", False, ["not well-formed"]),
            ("another root", b'<assembly xmlns="urn:other"/>', "asInvoker", False, ["root element"]),
        )
        for label, text, level, cc, want in cases:
            with self.subTest(label):
                problems = check_manifest.check(text, level, cc)
                if not want:
                    self.assertEqual([], problems)
                for w in want:
                    self.assertTrue(any(w in p for p in problems), problems)

    def test_the_source_manifests_pass(self):
        for path, level, cc in (("res/quietlynx.manifest", "requireAdministrator", True),
                                ("cli/quietlynx-cli.manifest", "asInvoker", False)):
            with self.subTest(path):
                with open(os.path.join(ROOT, path), "rb") as f:
                    self.assertEqual([], check_manifest.check(f.read(), level, cc))


if __name__ == "__main__":
    unittest.main()
