// The tweak catalog as data: one row per tweak and per action. Apply, query
// and restore read these tables; nothing else spells out a key or a value.
#pragma once
#include <cstdint>

#include "engine/tweak_engine.h"

namespace ql {

constexpr TweakId kFirstTweak = 0;
constexpr TweakId kLastTweak = 27;
constexpr int kTweakSlots = kLastTweak + 1;

// The main dialog's tree categories by their string-table ids, in the order
// the tree shows them: MediaPlayer, Fehlerberichterstattung, Diverse
// Einstellungen, Internet Explorer 6, Dienste, Microsoft Messenger(MSN).
// Every entry's category is one of these.
constexpr int kCategoryStrings[] = {1, 5, 34, 9, 15, 19};
constexpr int kCategoryCount = static_cast<int>(sizeof kCategoryStrings / sizeof kCategoryStrings[0]);

enum class TweakKind {
    None,          // not in the catalog
    KeyDeletion,   // 0
    RegistryValue, // 1-8, 19, 21-24
    Service,       // 9-12, 25
    NoAction,      // 13
    ValueDeletion, // 14
    Program,       // 15, 16
    Policy,        // 26, 27
};

struct CatalogEntry {
    TweakId id;
    int labelString;  // string-table id of the tree label, 0 if none shows
    TweakKind kind;
    int categoryString;  // string-table id of the tree category that holds it, 0 if none
};

// Whether RestoreTweak can put the Windows default back: a deleted key, a
// removed program or account, and "no action" have nothing to restore.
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

// A value written (or written back): root, key, name, type and bytes.
struct ValueWrite {
    TweakId id;
    RegKey root;
    PlaceView view;
    const char* key;
    const char* value;
    std::uint32_t type;
    const unsigned char* data;
    std::uint32_t size;
};

// A comparison: in effect when the value matches (kind and expectation as
// CompareRegistryValue takes them).
struct ValueCompare {
    TweakId id;
    RegKey root;
    PlaceView view;
    const char* key;
    const char* value;
    std::uint32_t kind;
    std::uint32_t number;
    const char* text;
};

// A value whose absence means in effect (presence test), or that restore
// deletes.
struct ValueRef {
    TweakId id;
    RegKey root;
    PlaceView view;
    const char* key;
    const char* value;
};

struct ServiceTweak {
    TweakId id;
    const char* name;
};

const CatalogEntry* FindCatalogEntry(TweakId id);
const CatalogEntry* CatalogBegin();
const CatalogEntry* CatalogEnd();

const ValueWrite* FindApplyWrite(TweakId id);
const ValueCompare* FindQueryCompare(TweakId id);
const ValueRef* FindQueryAbsence(TweakId id);
const ValueWrite* FindRestoreWrite(TweakId id);
const ValueRef* FindRestoreDeletion(TweakId id);
const ServiceTweak* FindServiceTweak(TweakId id);

// Whether the program's command line applies this number.
bool IsAcceptedOnCommandLine(std::uint32_t number);

namespace catalog {

// Id 0: the Alexa extension key.
extern const char* const kAlexaParent;
extern const char* const kAlexaSubkey;
extern const char* const kAlexaKey;
extern const PlaceView kAlexaView;
// Id 14: Messenger's start entry.
extern const char* const kRunKey;
extern const char* const kRunValue;
extern const PlaceView kRunView;
// Ids 14, 15: Messenger's program registration.
extern const char* const kMessengerServerKey;
extern const PlaceView kMessengerServerView;
// Id 26: the packet scheduler policy.
extern const char* const kPschedBase;
extern const char* const* kPschedChain;  // null-terminated
extern const char* const kPschedKeyLocal;
extern const char* const kPschedKeyLokal;
extern const char* const kPschedParentLocal;
extern const char* const kPschedParentLokal;
extern const char* const kPschedSubkey;
extern const char* const kPschedValue;
extern const PlaceView kPschedView;
// Id 27: Office XP error report policies.
extern const char* const kOfficePolicyBaseUser;
extern const char* const kOfficePolicyBaseDefault;
extern const char* const* kOfficeChain;  // null-terminated
extern const char* const kOfficeKeyUser;
extern const char* const kOfficeKeyDefault;
extern const char* const kOfficeValues[4];
// Where the four values live, in the order they are written, read and deleted.
struct PolicyPlace {
    RegKey root;
    PlaceView view;
    const char* key;
};
extern const PolicyPlace kOfficePlaces[2];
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
