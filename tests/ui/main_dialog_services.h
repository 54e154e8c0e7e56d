// Service helpers for the main dialog's tests under Wine: read and set a
// service's start type, and put start types and running states back.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qltest {

// The start type, or -1 when the service cannot be opened (not installed).
int ServiceStartType(const char* name);
bool SetServiceStartType(const char* name, DWORD startType);
bool ServiceRunning(const char* name);
void StopService(const char* name);

class SavedServices {
public:
    explicit SavedServices(std::vector<std::string> names);
    ~SavedServices();
    SavedServices(const SavedServices&) = delete;
    SavedServices& operator=(const SavedServices&) = delete;

private:
    struct Saved {
        std::string name;
        int startType;
        bool running;
    };
    std::vector<Saved> m_saved;
};

}  // namespace qltest
