// The tweak engine: the catalog of tweaks and the three operations on each
// (apply, query, restore), built on the registry primitives, the system
// helpers and the service control. Stateless: every call works from its id
// and the system's current state alone.
#pragma once
#include <cstdint>

#include "base/registry_types.h"
#include "base/tweak_id.h"

enum class RegStatus : std::int32_t { Differs = 0, Matches = 1, Missing = 2 };

class CTweakEngine {
public:
    CTweakEngine() = default;
    virtual ~CTweakEngine() = default;

    bool ApplyTweak(TweakId id);
    bool QueryTweak(TweakId id);
    bool RestoreTweak(TweakId id);

    // Probes.
    int GetWindowsEdition();
    // 11 on Windows 11, 10 on Windows 10, 0 on every older Windows and when
    // the version query fails.
    int GetWindowsRelease();
    // Whether the Windows release a tweak's catalog entry needs is here; a
    // tweak that needs none always meets it.
    bool MeetsWindowsNeed(TweakId id);
    bool SupportAccountExists();
    bool IsOfficeXpInstalled();

    // System programs.
    void UninstallMessenger();
    void DeleteSupportAccount();

    bool SetBandwidthPolicy(bool remove);

    // Registry primitives.
    bool SetRegistryValue(ql::RegKey root, const char* keyPath, const char* valueName,
                          const void* data, std::uint32_t type, std::uint32_t size);
    RegStatus CompareRegistryValue(ql::RegKey root, const char* keyPath, const char* valueName,
                                   std::uint32_t kind, std::uint32_t expectedNumber,
                                   const char* expectedText);
    bool DeleteRegistryKey(ql::RegKey root, const char* parentPath, const char* subkey);
    bool DeleteRegistryValue(ql::RegKey root, const char* keyPath, const char* valueName);
    // names: null-terminated array of subkey names, created in order.
    void CreateKeyChain(ql::RegKey root, const char* path, const char* const* names);
};
