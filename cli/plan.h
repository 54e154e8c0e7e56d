// What applying tweaks would change, step by step and in the engine's order,
// worked out from the catalog tables and the system's current state without
// changing anything. The same steps feed the plan text, the backup (what to
// record) and the registry file.
#pragma once
#include <string>
#include <vector>

#include "cli/probe.h"
#include "cli/reg_text.h"
#include "engine/tweak_engine.h"

namespace qlcli {

enum class StepKind {
    SetValue,      // root, key, name, type, data
    DeleteValue,   // root, key, name
    DeleteKey,     // root, key (the parent), name (the subkey)
    CreateKey,     // root, key (the parent), name (the subkey)
    SetStartType,  // name (service), startType
    StopService,   // name
    StartService,  // name
    StartProgram,  // name (file), parameters, directory
    Wait,          // milliseconds
    Note,          // text only: a condition that keeps the tweak from acting
};

struct Step {
    TweakId id = -1;
    std::size_t order = 0;  // position of the id in the list planned
    StepKind kind = StepKind::Note;
    ql::RegKey root = 0;
    std::string key;
    std::string name;
    std::uint32_t type = 0;
    Bytes data;
    std::uint32_t startType = 0;
    std::string parameters;
    std::string directory;
    bool hasDirectory = false;
    std::uint32_t milliseconds = 0;
    std::string text;  // Note

    // Against the state when the plan was made, taking the earlier steps of
    // the same plan into account: does the step change something?
    bool takesEffect = false;
    std::string now;  // the current state of what the step touches
    std::string why;  // why the step changes nothing, when it does not
};

// The registry path a step works on (the subkey itself for CreateKey and
// DeleteKey).
std::string StepPath(const Step& s);

// The step as one canonical line, the same words the apply report uses for
// the call it makes: "set HKEY_CURRENT_USER\...\Preferences [SilentAcquisition]
// REG_BINARY 00", "stop service wuauserv", ...
std::string ChangeText(const Step& s);

// The steps ApplyTweak(id) takes, for each id in order, as the companion's
// apply runs them: ids that the command line does not accept and ids outside
// the catalog have none. Reads the registry, the services (through the engine's
// CServiceManager) and the probe; changes nothing.
std::vector<Step> PlanApply(const std::vector<TweakId>& ids, IProbe& probe);

}  // namespace qlcli
