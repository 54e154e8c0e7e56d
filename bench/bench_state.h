// The system state the apply benchmark starts from and the state that
// applying every benchmarked tweak must leave, as one table: the bench's own
// before-values beside the places, chains and data it takes from the catalog
// (engine/catalog.h), so that it cannot drift from what the engine writes.
// The same table lays the state down (through the registry and service seams, so it serves
// the Wine prefix and the in-memory platform alike), checks the result, and
// spells out the commands a script-based tool runs for the same changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/services.h"

namespace bench {

// The tweaks the benchmark applies from the command line: every accepted one
// but 15, whose fixed 10 s wait would swamp what is measured.
extern const int kAppliedIds[];
extern const int kAppliedIdCount;

// Services the tweaks switch; the benchmark makes sure they are installed.
extern const char* const kBenchServices[4];

// The before-state: every key a tweak writes into exists and holds a value
// other than the tweak's; the key and value the tweaks delete exist; the key
// chains the tweaks create are gone; Office XP looks installed (so that its
// item shows in the dialog). Empty string on success, else what failed.
std::string PrepareRegistry(ql::IRegistry& reg);
// The four services start on demand (they must be installed and stopped).
std::string PrepareServices(ql::IServiceControl& sc);

// Every fact that applying the tweaks must establish; one line per fact that
// does not hold. Also the number of facts checked.
std::vector<std::string> CheckApplied(ql::IRegistry& reg, ql::IServiceControl& sc);
int AppliedFactCount();

// The same changes as a script-based tool makes them, one process each:
// "reg add ...", "reg delete ...", "sc config NAME start= disabled",
// "sc stop NAME". Arguments are separated by tabs (key paths hold blanks).
std::vector<std::string> ScriptCommands();

}  // namespace bench
