#include "cli/status.h"

#include <cstdio>

#include "engine/step_walk.h"
#include "cli/formats/place_state_text.h"
#include "cli/formats/text.h"
#include "base/error_codes.h"
#include "engine/catalog.h"
#include "cli/run/catalog_texts.h"
#include "engine/service_manager.h"

namespace qlcli {

namespace {

// The longest text shown as text in a line; longer ones show as bytes.
constexpr std::size_t kShownText = 48;

Reading ValueReading(ql::RegKey root, const std::string& key, const std::string& name, ql::IRegistry* exact) {
    Reading r;
    r.kind = Reading::Kind::Value;
    r.root = root;
    r.key = key;
    r.name = name;
    r.value = ReadValue(root, key, name);
    std::string narrow;
    ExactValue wide;
    if (exact && r.value.present && r.value.type == ql::kRegSz && CleanText(r.value.data, &narrow) &&
        exact->ReadExact(root, Utf8FromSystem(key), Utf8FromSystem(name), &wide) == 0 && wide.type == ql::kRegSz) {
        r.stored = wide.data;
        r.text = Utf8FromUtf16(wide.data);
        while (!r.text.empty() && r.text.back() == '\0') r.text.pop_back();
        r.hasText = true;
    }
    return r;
}

// The narrow bytes say whether the value is one text; the wide reading gives
// its characters, also those the ANSI code page has not.
std::string ShownValue(const Reading& r) {
    std::string narrow;
    if (!r.hasText || !CleanText(r.value.data, &narrow) || narrow.size() > kShownText) {
        return ValueStateText(r.value);
    }
    std::string quoted;
    for (char c : r.text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "REG_SZ \"" + EscapeControls(quoted) + "\"";
}

Reading ServiceReading(const std::string& name, IProbe& probe) {
    Reading r;
    r.kind = Reading::Kind::Service;
    r.name = name;
    CServiceManager services;
    r.startType = static_cast<std::uint32_t>(services.GetStartType(name.c_str()));
    if (r.startType == static_cast<std::uint32_t>(StartType::Unknown)) r.configError = probe.ServiceConfigError(name.c_str());
    r.state = probe.ServiceState(name.c_str());
    return r;
}

// Without administrator rights the configuration is there but cannot be
// read; "absent" would tell the admin the wrong thing.
std::string UnreadableStartType(long error) {
    switch (error) {
        case ql::kErrorServiceDoesNotExist: return "absent (not installed)";
        case ql::kErrorAccessDenied: return "unreadable (access denied)";
        default: return "unreadable (" + ResultText(error) + ")";
    }
}

bool AccountExists(const std::string& name) {
    unsigned char sid[1024];
    char domain[1024];
    std::uint32_t sidSize = sizeof sid, domainSize = sizeof domain;
    return ql::System().LookupAccount(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize);
}

const char* EditionWord(int edition) {
    switch (edition) {
        case 1: return "Windows XP Home Edition";
        case 2: return "Windows XP Professional";
        case 0: return "version query failed";
        default: return "other";
    }
}

std::string ReadingText(const Reading& r) {
    switch (r.kind) {
        case Reading::Kind::Value:
            return SystemText(KeyText(r.root, r.key)) + " [" + SystemText(r.name) + "]: " + ShownValue(r);
        case Reading::Kind::Key:
            return SystemText(KeyText(r.root, r.key)) + ": " + ValueStateText(r.value);
        case Reading::Kind::Service:
            return "service " + SystemText(r.name) + ": start type " +
                   (r.startType == static_cast<std::uint32_t>(StartType::Unknown) ? UnreadableStartType(r.configError)
                                                    : StartTypeText(r.startType)) +
                   ", " + ServiceStateWord(r.state);
        case Reading::Kind::Account:
            return "account " + r.name + ": " + (r.exists ? "present" : "absent");
        case Reading::Kind::Edition:
            return "Windows edition: " + std::to_string(r.edition) + " (" + EditionWord(r.edition) + ")";
    }
    return std::string();
}

// Names from the narrow calls are in the system's code page.
std::string Json(const std::string& utf8) { return JsonString(utf8); }
std::string JsonSystem(const std::string& narrow) { return JsonString(Utf8FromSystem(narrow)); }

// The value as the wide calls store it, where they read it whole; else as
// the narrow calls read it.
PlaceState StateOfValue(const Reading& r) {
    if (r.value.error) return PlaceState::Unreadable(r.value.error);
    if (!r.value.present) return PlaceState::Absent();
    if (r.hasText) return PlaceState::ValueOf(ql::kRegSz, r.stored);
    return NarrowValueState(r.value.type, r.value.data);
}

PlaceState StartTypeState(const Reading& r) {
    if (r.startType != static_cast<std::uint32_t>(StartType::Unknown)) return PlaceState::StartTypeOf(r.startType);
    if (r.configError == ql::kErrorServiceDoesNotExist) return PlaceState::Absent();
    return PlaceState::Unreadable(r.configError);
}

std::string ReadingJson(const Reading& r) {
    switch (r.kind) {
        case Reading::Kind::Value: {
            std::string j = "{\"kind\":\"value\",\"root\":" + Json(RootName(r.root)) + ",\"key\":" + JsonSystem(ShownPath(r.root, r.key)) +
                            ",\"name\":" + JsonSystem(r.name) + ",\"state\":" + StateJson(StateOfValue(r));
            if (r.value.present && r.value.type == ql::kRegDword && r.value.data.size() == 4) {
                j += ",\"number\":" + std::to_string(Dword(r.value.data));
            }
            return j + "}";
        }
        case Reading::Kind::Key:
            return "{\"kind\":\"key\",\"root\":" + Json(RootName(r.root)) + ",\"key\":" + JsonSystem(ShownPath(r.root, r.key)) +
                   ",\"state\":" + StateJson(r.value.error ? PlaceState::Unreadable(r.value.error) : PlaceState::Absent()) + "}";
        case Reading::Kind::Service:
            return "{\"kind\":\"service\",\"name\":" + JsonSystem(r.name) + ",\"startType\":" + StateJson(StartTypeState(r)) +
                   ",\"state\":" + StateJson(PlaceState::ServiceIn(r.state)) + "}";
        case Reading::Kind::Account:
            return "{\"kind\":\"account\",\"name\":" + JsonSystem(r.name) + ",\"state\":" +
                   StateJson(r.exists ? PlaceState::KeyPresent() : PlaceState::Absent()) + "}";
        case Reading::Kind::Edition:
            return "{\"kind\":\"edition\",\"code\":" + std::to_string(r.edition) + "}";
    }
    return "{}";
}

}  // namespace

std::vector<TweakId> CatalogIds() {
    std::vector<TweakId> ids;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) ids.push_back(e->id);
    return ids;
}

namespace {

// What the query reads, step by step: each value (or the key that would
// hold it), each service, and the account and edition its conditions ask,
// each once, in the order first read.
class QueryReads : public ql::IStepObserver {
public:
    struct Place {
        Reading::Kind kind = Reading::Kind::Value;
        ql::RegKey root = 0;
        std::string key;
        std::string name;
        bool operator==(const Place& o) const {
            return kind == o.kind && root == o.root && key == o.key && name == o.name;
        }
    };
    std::vector<Place> places;

    void OnStep(const ql::StepEvent& e) override {
        switch (e.step->kind) {
            case ql::StepKind::CompareValue:
            case ql::StepKind::ValueAbsent:
                Note({Reading::Kind::Value, e.place.root, e.place.key, e.place.name});
                break;
            case ql::StepKind::ServiceDisabled:
                if (e.place.kind == ql::StepPlace::Kind::Service) Note({Reading::Kind::Service, 0, "", e.place.name});
                break;
            case ql::StepKind::Check:
                switch (static_cast<ql::Condition>(e.step->type)) {
                    case ql::Condition::SupportAccountExists:
                        Note({Reading::Kind::Account, 0, "", ql::catalog::kSupportAccount});
                        break;
                    case ql::Condition::Professional: Note({Reading::Kind::Edition, 0, "", ""}); break;
                    case ql::Condition::OfficeXpInstalled:
                        Note({Reading::Kind::Value,
                              ql::RootOf(ql::kLocalMachine, ql::catalog::kOfficeInstallView, ql::Registry().TwoViews()),
                              ql::catalog::kOfficeInstallKey, ql::catalog::kOfficeInstallValue});
                        break;
                }
                break;
            default: break;
        }
    }

private:
    void Note(Place p) {
        for (const Place& q : places) {
            if (q == p) return;
        }
        places.push_back(std::move(p));
    }
};

}  // namespace

TweakStatus ReadStatus(TweakId id, IProbe& probe, ql::IRegistry* exact, const LabelFn& labels) {
    TweakStatus st;
    st.id = id;
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
    st.inCatalog = entry != nullptr;
    st.label = TweakLabel(id, labels);
    if (entry && entry->categoryString && labels) st.category = labels(entry->categoryString);
    // Walked for what it reads; whether the tweak is in effect is ReadEffect's.
    QueryReads reads;
    ql::WalkOptions walk;
    walk.observer = &reads;
    ql::RunOperation(id, ql::Operation::Query, walk);
    st.effect = ReadEffect(id, probe);
    if (!st.inCatalog) return st;
    CTweakEngine engine;
    for (const QueryReads::Place& p : reads.places) {
        switch (p.kind) {
            case Reading::Kind::Value:
            case Reading::Kind::Key: {
                // A key that does not open is the evidence itself.
                const long state = KeyState(p.root, p.key);
                if (state == 1) {
                    st.evidence.push_back(ValueReading(p.root, p.key, p.name, exact));
                    break;
                }
                Reading r;
                r.kind = Reading::Kind::Key;
                r.root = p.root;
                r.key = p.key;
                if (state < 0) r.value.error = -state;
                st.evidence.push_back(r);
                break;
            }
            case Reading::Kind::Service:
                st.evidence.push_back(ServiceReading(p.name, probe));
                break;
            case Reading::Kind::Account: {
                Reading r;
                r.kind = Reading::Kind::Account;
                r.name = p.name;
                r.exists = AccountExists(p.name);
                st.evidence.push_back(r);
                break;
            }
            case Reading::Kind::Edition: {
                Reading r;
                r.kind = Reading::Kind::Edition;
                r.edition = engine.GetWindowsEdition();
                st.evidence.push_back(r);
                break;
            }
        }
    }
    return st;
}

std::string StatusText(const std::vector<TweakStatus>& rows) {
    std::string out = "id  in effect  category                  label\n";
    for (const TweakStatus& st : rows) {
        char head[96];
        std::snprintf(head, sizeof head, "%2d  %-9s  %-24s  ", static_cast<int>(st.id), EffectWord(st.effect.state),
                      st.category.empty() ? "-" : st.category.c_str());
        out += head;
        out += st.inCatalog ? (st.label.empty() ? std::string("(no tree item)") : st.label) : "(not in the catalog)";
        out += "\n";
        if (st.inCatalog && !st.effect.why.empty()) {
            out += "      does not apply: " + st.effect.why + "\n";
        } else if (st.inCatalog && st.evidence.empty()) {
            out += "      nothing to read: the tweak does nothing\n";
        }
        for (const Reading& r : st.evidence) out += "      " + ReadingText(r) + "\n";
        if (!st.reEnabled.run.empty()) out += "      " + ReEnabledText(st.reEnabled) + "\n";
    }
    return out;
}

std::string StatusJson(const EnvelopeHead& head, const std::vector<TweakStatus>& rows) {
    std::vector<std::string> items;
    std::vector<TweakId> ids;
    std::vector<EffectState> effects;
    for (const TweakStatus& st : rows) {
        std::string item = "{\"id\":" + std::to_string(st.id) + ",\"inCatalog\":" + (st.inCatalog ? "true" : "false") +
                           ",\"label\":" + Json(st.label) +
                           ",\"category\":" + (st.category.empty() ? std::string("null") : Json(st.category)) +
                           ",\"effect\":\"" + EffectWord(st.effect.state) + "\",\"why\":" +
                           (st.effect.why.empty() ? std::string("null") : Json(st.effect.why)) + ",\"evidence\":[";
        for (std::size_t k = 0; k < st.evidence.size(); ++k) {
            if (k) item += ",";
            item += ReadingJson(st.evidence[k]);
        }
        items.push_back(item + "],\"reEnabled\":" + ReEnabledJson(st.reEnabled) + "}");
        ids.push_back(st.id);
        effects.push_back(st.effect.state);
    }
    // Status reads and changes nothing.
    return EnvelopeJson(head, items, {}, EffectRecapJson(ids, effects, nullptr));
}

}  // namespace qlcli
