// The Windows time service in the prefix's real service manager for the
// length of a test. Wine has none: it is installed (never started) and
// removed again; one that is there already gets its start type back.
#pragma once
#include <windows.h>

namespace qltest {

class TimeService {
public:
    explicit TimeService(DWORD startType);
    ~TimeService();
    TimeService(const TimeService&) = delete;
    TimeService& operator=(const TimeService&) = delete;

    bool Installed() const { return m_installed; }
    // As the service manager reports it; -1 when it cannot be read.
    static int StartType();
    static bool SetStartType(DWORD startType);

private:
    bool m_installed = false;
    bool m_created = false;
    int m_savedStartType = -1;
};

}  // namespace qltest
