// The real registry and service manager under Wine, seen from outside the
// program: whole key trees and the two services' start type and state,
// taken, compared and put back. The tests change the prefix only through
// the companion and through these helpers, and a PrefixGuard leaves the
// prefix as it found it.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "tests/engine/fresh_xp.h"

namespace qltest {

struct ValueSnap {
    std::string name;  // as stored
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const ValueSnap& o) const { return name == o.name && type == o.type && data == o.data; }
};

// A key with everything below it; names compare without case, as the
// registry does.
struct KeySnap {
    bool exists = false;
    std::string name;
    std::map<std::string, ValueSnap> values;  // by lower-case name
    std::map<std::string, KeySnap> subkeys;   // by lower-case name
    bool operator==(const KeySnap& o) const {
        return exists == o.exists && values == o.values && subkeys == o.subkeys;
    }
};

// view: 0 (the process's own), or KEY_WOW64_64KEY / KEY_WOW64_32KEY for one
// of the two views a 32-bit process has on 64-bit Windows.
KeySnap Snap(HKEY root, const std::string& path, REGSAM view = 0);
// Makes the key tree exactly the snapshot: creates, rewrites and deletes.
void RestoreSnap(HKEY root, const std::string& path, const KeySnap& snap, REGSAM view = 0);
// The views a prefix has: {0} in a 32-bit one; the 64-bit and the 32-bit
// view in a 64-bit one (this process under WOW64).
const std::vector<REGSAM>& PrefixViews();
const char* ViewName(REGSAM view);
// The differences as text, for failure messages.
std::string Diff(const KeySnap& a, const KeySnap& b, const std::string& where);

struct ServiceSnap {
    DWORD startType = 0;
    bool running = false;
    bool operator==(const ServiceSnap& o) const { return startType == o.startType && running == o.running; }
};
// Waits (bounded) until the service is neither starting nor stopping.
ServiceSnap SnapService(const std::string& name);
bool SetService(const std::string& name, const ServiceSnap& want);

// Everything the tweaks may touch: the key trees below which they write
// (those the tests lay out whole, and every tree a catalog step changes),
// and the services "wuauserv" and "Schedule" that a fresh prefix has.
struct Area {
    HKEY root;
    std::string path;
};
const std::vector<Area>& Areas();
// The area a key lies in; null for a key the guard does not put back.
const Area* AreaOf(HKEY root, const std::string& key);
extern const char* const kServices[2];

struct PrefixSnap {
    std::vector<KeySnap> keys;  // one per area and view (PrefixViews), views inner
    std::vector<ServiceSnap> services;
    bool operator==(const PrefixSnap& o) const { return keys == o.keys && services == o.services; }
};
PrefixSnap SnapPrefix();
void RestorePrefix(const PrefixSnap& snap);
// The companion's records folder in the prefix (Quietlynx in the common
// application data folder), and the folder removed with its files, so that
// each test starts without the runs of another.
std::string RecordsFolder();
void RemoveRecords();
std::string Diff(const PrefixSnap& a, const PrefixSnap& b);

// Takes the prefix's state at construction and puts it back at the end.
class PrefixGuard {
public:
    PrefixGuard() : m_saved(SnapPrefix()) { RemoveRecords(); }
    ~PrefixGuard() {
        RestorePrefix(m_saved);
        RemoveRecords();
    }
    PrefixGuard(const PrefixGuard&) = delete;
    PrefixGuard& operator=(const PrefixGuard&) = delete;
    const PrefixSnap& Saved() const { return m_saved; }

private:
    PrefixSnap m_saved;
};

// Set-up helpers that go straight to the registry, each in the view given:
// 0 the process's own, KEY_WOW64_64KEY or KEY_WOW64_32KEY one of the two,
// or by default kWhereRead: where Windows and the programs read the key
// (WhereRead), so that a prepared 64-bit prefix is as 64-bit Windows is.
constexpr REGSAM kWhereRead = 0xFFFFFFFFu;
// The views in which the key is read: {0} in a 32-bit prefix; in a 64-bit
// one the views the catalog gives the places the key is (or lies above):
// the 64-bit view for Windows' own components, the 32-bit view for the keys
// of 32-bit programs (Office XP, Messenger's server), both for Internet
// Explorer's extensions (a 32-bit and a 64-bit browser), {0} where nothing
// is redirected; a key below HKLM\SOFTWARE that no place names is Windows'.
std::vector<REGSAM> WhereRead(HKEY root, const std::string& key);
void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::vector<BYTE>& data,
              REGSAM view = kWhereRead);
void PutDword(HKEY root, const std::string& key, const std::string& name, DWORD v, REGSAM view = kWhereRead);
void PutText(HKEY root, const std::string& key, const std::string& name, const std::string& text,
             REGSAM view = kWhereRead);
void MakeKey(HKEY root, const std::string& key, REGSAM view = kWhereRead);
void RemoveTree(HKEY root, const std::string& key, REGSAM view = kWhereRead);
void RemoveValue(HKEY root, const std::string& key, const std::string& name, REGSAM view = kWhereRead);

// The fresh XP's facts (tests/engine/fresh_xp.h) in the prefix, in the views
// where each is read: a key or value made, a value taken away, a key taken
// away with everything below it.
HKEY RootOf(const Fact& f);
void LayFact(const Fact& f);
void LayFacts(const std::vector<Fact>& facts);
// Empty when the fact holds in each view it is read in, else what was found
// (naming the view in a 64-bit prefix).
std::string CheckFactInPrefix(const Fact& f);
// What of the fresh XP the companion's prefixes keep as they are, and why:
// what a prefix has of its own, and of the programs it lacks
// (tests/support/wine_prefix_keeps.h) Messenger's and Office XP; null for a
// fact they lay down.
const char* LeftToThePrefix(const Fact& f);
// The fresh XP the companion's Wine tests start from: every fact but those
// left to the prefix.
std::vector<Fact> PrefixFreshXp();
// The fresh XP's facts about one key (names compared without case).
std::vector<Fact> FreshXpAt(ql::RegKey root, const std::string& key);

}  // namespace qltest
