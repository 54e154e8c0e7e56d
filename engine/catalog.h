// The tweak catalog as data: one entry per tweak, and one row per step of
// its apply, query and restore. The engine walks these rows; nothing else
// spells out a key, a value, a service or the order of a tweak's steps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tweak_engine.h"

namespace ql {

// The highest number the catalog holds: its last entry's (kCatalog,
// engine/catalog.cpp), below kTweakSlots.
extern const TweakId kLastTweak;

// The main dialog's tree categories by their string-table ids, in the order
// the tree shows them: MediaPlayer, Fehlerberichterstattung, Diverse
// Einstellungen, Internet Explorer 6, Dienste, Microsoft Messenger(MSN), and
// the policies of Windows 10 and 11 (shown on those systems only).
// Every entry's category is one of these.
constexpr int kCategoryStrings[] = {1, 5, 34, 9, 15, 19, 55};
constexpr int kCategoryCount = static_cast<int>(sizeof kCategoryStrings / sizeof kCategoryStrings[0]);

// What a tweak's apply does, as its steps show it.
enum class TweakKind {
    None,          // not in the catalog
    KeyDeletion,   // deletes a key
    RegistryValue, // writes one value into a key a fresh XP has
    Service,       // disables and stops a service
    NoAction,      // has no steps
    ValueDeletion, // deletes a value
    Program,       // starts a system program
    Policy,        // makes the keys of a policy and writes its values there
};

// The three operations on a tweak; each runs the tweak's steps for it.
enum class Operation : std::uint8_t { Apply, Query, Restore };
constexpr int kOperationCount = 3;

// How an operation walks its steps (each step once per root of its place).
enum class Flow : std::uint8_t {
    Each,      // every step runs; done when every step succeeded
    Any,       // every step runs; done when one succeeded
    InTurn,    // each step only after the one before succeeded; done when all did
    UntilOne,  // the steps in turn until one succeeds; done when one did
};
// What the operation returns.
enum class Result : std::uint8_t {
    Outcome,  // what its flow says
    True,     // true whatever the steps did
    False,    // false whatever the steps did
};
struct Rule {
    Flow flow;
    Result result;
};

// What a tweak needs on the system for applying it to mean anything. The
// companion reports a tweak whose need is not met as not applicable.
enum class Needs : std::uint8_t {
    Nothing,       // applies on every system
    DoesNothing,   // the tweak has no action
    Service,       // its service installed
    Professional,  // Windows XP Professional (where the support account is deleted)
    OfficeXp,      // Office XP installed
    Messenger,     // Messenger installed: the tweak that removes it not in effect
    Windows10,     // Windows 10 or later (a policy Windows reads since then)
    Windows11,     // Windows 11 (build 22000) or later
};

// The Windows release a need of Windows10 or Windows11 asks for (10 or 11),
// 0 for every other need.
int WindowsReleaseNeeded(Needs needs);

struct CatalogEntry {
    TweakId id;
    int labelString;  // string-table id of the tree label, 0 if none shows
    TweakKind kind;
    int categoryString;  // string-table id of the tree category that holds it, 0 if none
    Needs needs;
    Rule rules[kOperationCount];  // by Operation; an operation without steps returns false
};

// Whether RestoreTweak can put the Windows default back: a deleted key, a
// removed program or account, and "no action" have no restore steps.
bool IsRestorable(const CatalogEntry& e);

// Where 64-bit Windows keeps a place for the program that reads it, and so
// which registry view the engine reaches it in there. A 32-bit process on
// 64-bit Windows sees its own copy of HKLM\SOFTWARE and of parts of the
// classes; a place that a 64-bit component of Windows reads must be reached
// in the 64-bit view. On 32-bit Windows there is one view, and every place
// is reached exactly as it always was.
enum class PlaceView : std::uint8_t {
    Shared,  // not redirected: both views reach the same key
    Bits64,  // read by 64-bit Windows itself
    Bits32,  // read by a 32-bit program only: its own (32-bit) view
    Both,    // read by a 32-bit and a 64-bit program, each in its own view
};

// The roots that reach a place, in the order the engine works them. With one
// view (twoViews false) and for a Shared place: root itself. Otherwise root
// marked with the view; for Both the 64-bit view first, then the 32-bit one.
struct PlaceRoots {
    RegKey root[2];
    int count;
};
PlaceRoots RootsOf(RegKey root, PlaceView view, bool twoViews);
// The one root for a place that is not Both (for Both: its 64-bit view).
RegKey RootOf(RegKey root, PlaceView view, bool twoViews);

// A registry key with the view it is reached in.
struct Place {
    RegKey root;
    PlaceView view;
    const char* key;
};

// What one step does. Registry steps act on their place once per root of
// it (RootsOf); the others ignore the place.
enum class StepKind : std::uint8_t {
    SetValue,         // SetRegistryValue; data null: the text the ReadText step before read
    CompareValue,     // CompareRegistryValue with type as kind, number, text; succeeds on Matches
    ValueAbsent,      // the presence test (kind REG_SZ, no text); succeeds on Missing
    DeleteValue,      // DeleteRegistryValue
    DeleteKey,        // DeleteRegistryKey: key the parent, value the subkey
    KeyChain,         // CreateKeyChain: opens key, then creates each further name of value's
                      // path (which starts with key's path); always succeeds
    ReadText,         // opens key for reading (failing that: shows text, if any) and reads
                      // value into a zeroed buffer of size bytes; succeeds on a whole text
    SetStartType,     // the tweak's service gets start type `type`; always succeeds
    StopService,      // asks the tweak's service to stop; always succeeds
    StartService,     // asks the tweak's service to start; always succeeds
    ServiceDisabled,  // succeeds when the tweak's service is disabled
    StartProgram,     // the system program `type` (SystemProgram); always succeeds
    Check,            // succeeds when the condition `type` (Condition) holds
};

enum class SystemProgram : std::uint32_t { MessengerRemoval, AccountDeletion };
enum class Condition : std::uint32_t { SupportAccountExists, Professional, OfficeXpInstalled };

// One step of one operation of one tweak. The catalog lists each tweak's
// steps per operation in the order they run.
struct Step {
    TweakId id;
    Operation op;
    StepKind kind;
    RegKey root;
    PlaceView view;
    const char* key;
    const char* value;
    std::uint32_t type;          // value type, compared kind, start type, program or condition
    const unsigned char* data;   // SetValue
    std::uint32_t size;          // SetValue: bytes written; ReadText: the buffer
    std::uint32_t number;        // CompareValue: the expected number
    const char* text;            // CompareValue: the expected text; ReadText: the message
};

// The one-step operations of the value tweaks, as their callers know them: a
// value written (or written back), a comparison, a value whose absence means
// in effect or that restore deletes.
using ValueWrite = Step;
using ValueCompare = Step;
using ValueRef = Step;

struct ServiceTweak {
    TweakId id;
    const char* name;
};

const CatalogEntry* FindCatalogEntry(TweakId id);
const CatalogEntry* CatalogBegin();
const CatalogEntry* CatalogEnd();

// Every step of the catalog, grouped by tweak and operation.
const Step* StepsBegin();
const Step* StepsEnd();

// The operation's step when it is the only one and of the kind named: the
// registry-value tweaks' write, comparison, absence test, write back and
// deletion. Null for every other tweak.
const ValueWrite* FindApplyWrite(TweakId id);
const ValueCompare* FindQueryCompare(TweakId id);
const ValueRef* FindQueryAbsence(TweakId id);
const ValueWrite* FindRestoreWrite(TweakId id);
const ValueRef* FindRestoreDeletion(TweakId id);
const ServiceTweak* FindServiceTweak(TweakId id);

// The tweak whose apply starts the program, or -1.
TweakId TweakStarting(SystemProgram program);

// The names a KeyChain step creates, in order: the parts of its value's path
// beyond its key's.
std::vector<std::string> ChainNames(const Step& chain);
// The same names with the null-terminated list of them that CreateKeyChain
// takes (the pointers point into names).
struct ChainList {
    std::vector<std::string> names;
    std::vector<const char*> list;
};
ChainList ChainListOf(const Step& chain);

// Whether the program's command line applies this number.
bool IsAcceptedOnCommandLine(std::uint32_t number);

namespace catalog {

// Names of the rows' places, for code and tests that reach them on their own;
// each is the text a step row holds.
// Id 0: the Alexa extension key.
extern const char* const kAlexaParent;
extern const char* const kAlexaKey;
// Id 14: Messenger's start entry.
extern const char* const kRunKey;
extern const char* const kRunValue;
// Ids 14, 15: Messenger's program registration.
extern const char* const kMessengerServerKey;
// Id 26: the packet scheduler policy, which SetBandwidthPolicy writes and removes.
extern const TweakId kBandwidthTweak;
extern const char* const kPschedBase;
extern const char* const* kPschedChain;  // null-terminated: the names the key chain creates
extern const char* const kPschedKeyLocal;
extern const char* const kPschedKeyLokal;
extern const char* const kPschedValue;
// Id 27: Office XP error report policies.
extern const char* const kOfficePolicyBaseUser;
extern const char* const kOfficePolicyBaseDefault;
extern const char* const* kOfficeChain;  // null-terminated: the names the key chains create
extern const char* const kOfficeKeyUser;
extern const char* const kOfficeKeyDefault;
extern const char* const kOfficeValues[4];
// Ids 15, 16: system programs and probes.
extern const char* const kWindowsNtKey;
extern const char* const kSystemRootValue;
extern const PlaceView kWindowsNtView;
extern const char* const kSupportAccount;
extern const char* const kOfficeInstallKey;
extern const char* const kOfficeInstallValue;
extern const PlaceView kOfficeInstallView;

}  // namespace catalog
}  // namespace ql
