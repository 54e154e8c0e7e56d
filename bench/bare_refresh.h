// The platform calls one RefreshStatus must make, made directly and nothing
// else: for every registry test the dialog refreshes, RegOpenKeyExA,
// RegQueryValueExA and RegCloseKey; for every service it reads,
// OpenSCManagerA, OpenServiceA, QueryServiceConfigA and CloseServiceHandle
// twice; in the dialog's order, with the same access rights and buffer sizes.
// The list is the state after applying every benchmarked tweak (the 26 and
// 27 tests read all their values there).
#pragma once

namespace bench {

struct BareCounts {
    int regOpen = 0, regQuery = 0, regClose = 0;
    int scOpenManager = 0, scOpenService = 0, scQuery = 0, scClose = 0;
    int Registry() const { return regOpen + regQuery + regClose; }
    int Services() const { return scOpenManager + scOpenService + scQuery + scClose; }
};

// One pass; counts are added to *counts when it is given.
void BareRefreshCalls(BareCounts* counts = nullptr);

}  // namespace bench
