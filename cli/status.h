// "status": for each tweak whether it is in effect (the engine's QueryTweak)
// and the evidence, that is what the query reads: values with their type and
// bytes, start types, the account and edition probes.
#pragma once
#include <string>
#include <vector>

#include "cli/run/effect.h"
#include "platform/companion_names.h"
#include "cli/formats/envelope_json.h"
#include "cli/formats/plan_text.h"
#include "cli/run/state_reader.h"

namespace qlcli {

struct Reading {
    enum class Kind { Value, Key, Service, Account, Edition };
    Kind kind = Kind::Value;
    ql::RegKey root = 0;
    std::string key;
    std::string name;  // value name, service name or account name
    ValueState value;
    bool hasText = false;     // a REG_SZ value's text, read in full (UTF-8)
    std::string text;
    Bytes stored;             // with hasText: the text as the wide calls store it
    std::uint32_t startType = 0;
    std::uint32_t state = 0;  // service state (probe)
    long configError = 0;     // why the start type could not be read
    bool exists = false;      // account
    int edition = 0;
};

struct TweakStatus {
    TweakId id = 0;
    bool inCatalog = false;
    std::string label;
    std::string category;  // as the tree shows it; empty for no tree item
    Effect effect;
    std::vector<Reading> evidence;
    ReEnabled reEnabled;
};

// Whether the tweak is in effect (ReadEffect), with each place the engine's
// own query reads as the evidence; texts are read in full through exact
// when it is given.
TweakStatus ReadStatus(TweakId id, IProbe& probe, ql::IRegistry* exact, const LabelFn& labels);

// Every id of the catalog, in order.
std::vector<TweakId> CatalogIds();

std::string StatusText(const std::vector<TweakStatus>& rows);
// UTF-8 JSON in the envelope of every document: each row in "ids" with its
// evidence, no changes, the ids by their effect in "recap".
std::string StatusJson(const EnvelopeHead& head, const std::vector<TweakStatus>& rows);

}  // namespace qlcli
