#include "cli/status.h"

#include <cstdio>

#include "engine/run/read_log.h"
#include "formats/text.h"
#include "engine/catalog.h"
#include "engine/catalog_texts.h"
#include "engine/service_manager.h"

namespace qlcli {

namespace {

// The longest text shown as text in a line; longer ones show as bytes.
constexpr std::size_t kShownText = 48;

Reading ValueReading(ql::RegKey root, const std::string& key, const std::string& name, IExactRegistry* exact) {
    Reading r;
    r.kind = Reading::Kind::Value;
    r.root = root;
    r.key = key;
    r.name = name;
    r.value = ReadValue(root, key, name);
    std::string narrow;
    ExactValue wide;
    if (exact && r.value.present && r.value.type == ql::kRegSz && CleanText(r.value.data, &narrow) &&
        exact->Read(root, Utf8FromSystem(key), Utf8FromSystem(name), &wide) == 0 && wide.type == ql::kRegSz) {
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
// read; "missing" would tell the admin the wrong thing.
std::string UnreadableStartType(long error) {
    switch (error) {
        case 1060: return "missing (not installed)";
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

const char* StateWord(std::uint32_t state) {
    switch (state) {
        case kStateStopped: return "stopped";
        case kStateStartPending: return "starting";
        case kStateStopPending: return "stopping";
        case kStateRunning: return "running";
        case kStateUnknown: return "state unknown";
        default: return "paused";
    }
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
                   ", " + StateWord(r.state);
        case Reading::Kind::Account:
            return "account " + r.name + ": " + (r.exists ? "exists" : "missing");
        case Reading::Kind::Edition:
            return "Windows edition: " + std::to_string(r.edition) + " (" + EditionWord(r.edition) + ")";
    }
    return std::string();
}

// Names from the narrow calls are in the system's code page.
std::string Json(const std::string& utf8) { return JsonString(utf8); }
std::string JsonSystem(const std::string& narrow) { return JsonString(Utf8FromSystem(narrow)); }

std::string ReadingJson(const Reading& r) {
    switch (r.kind) {
        case Reading::Kind::Value: {
            std::string j = "{\"kind\":\"value\",\"root\":" + Json(RootName(r.root)) + ",\"key\":" + JsonSystem(ShownPath(r.root, r.key)) +
                            ",\"name\":" + JsonSystem(r.name) + ",\"keyPresent\":" + (r.value.keyPresent ? "true" : "false") +
                            ",\"present\":" + (r.value.present ? "true" : "false");
            if (r.value.error) j += ",\"error\":" + std::to_string(r.value.error);
            if (r.value.present) {
                j += ",\"type\":" + std::to_string(r.value.type) + ",\"typeName\":" + Json(TypeName(r.value.type)) +
                     ",\"data\":\"" + Hex(r.value.data) + "\"";
                std::string text;
                if (r.value.type == ql::kRegDword && r.value.data.size() == 4) {
                    j += ",\"number\":" + std::to_string(Dword(r.value.data));
                } else if (r.value.type == ql::kRegSz && CleanText(r.value.data, &text)) {
                    j += ",\"text\":" + (r.hasText ? Json(r.text) : JsonSystem(text));
                }
            }
            return j + "}";
        }
        case Reading::Kind::Key:
            return "{\"kind\":\"key\",\"root\":" + Json(RootName(r.root)) + ",\"key\":" + JsonSystem(ShownPath(r.root, r.key)) +
                   ",\"present\":false" + (r.value.error ? ",\"error\":" + std::to_string(r.value.error) : "") + "}";
        case Reading::Kind::Service:
            return "{\"kind\":\"service\",\"name\":" + JsonSystem(r.name) +
                   ",\"startType\":" + std::to_string(r.startType) + ",\"readable\":" +
                   (r.startType == static_cast<std::uint32_t>(StartType::Unknown) ? "false,\"error\":" + std::to_string(r.configError) : "true") +
                   ",\"state\":" + Json(StateWord(r.state)) + "}";
        case Reading::Kind::Account:
            return "{\"kind\":\"account\",\"name\":" + JsonSystem(r.name) + ",\"exists\":" + (r.exists ? "true" : "false") + "}";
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

TweakStatus ReadStatus(TweakId id, IProbe& probe, IExactRegistry* exact, const LabelFn& labels) {
    TweakStatus st;
    st.id = id;
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
    st.inCatalog = entry != nullptr;
    st.label = TweakLabel(id, labels);
    if (entry && entry->categoryString && labels) st.category = labels(entry->categoryString);
    CTweakEngine engine;
    ReadLog log(ql::CurrentPlatform());
    {
        // Run for what it reads; whether the tweak is in effect is ReadEffect's.
        ql::ScopedPlatform scope(log.Get());
        engine.QueryTweak(id);
    }
    st.effect = ReadEffect(id, probe);
    if (!st.inCatalog) return st;
    // A manager that does not open (no administrator rights) leaves the
    // query without the service's name; the catalog has it.
    const ql::ServiceTweak* service = ql::FindServiceTweak(id);
    bool serviceRead = false;
    for (const ReadPlace& p : log.Places()) serviceRead = serviceRead || p.kind == ReadPlace::Kind::Service;
    if (service && !serviceRead) st.evidence.push_back(ServiceReading(service->name, probe));
    for (const ReadPlace& p : log.Places()) {
        switch (p.kind) {
            case ReadPlace::Kind::Value:
                st.evidence.push_back(ValueReading(p.root, p.key, p.name, exact));
                break;
            case ReadPlace::Kind::MissingKey: {
                Reading r;
                r.kind = Reading::Kind::Key;
                r.root = p.root;
                r.key = p.key;
                const long state = KeyState(p.root, p.key);
                if (state < 0) r.value.error = -state;
                st.evidence.push_back(r);
                break;
            }
            case ReadPlace::Kind::Service:
                st.evidence.push_back(ServiceReading(p.name, probe));
                break;
            case ReadPlace::Kind::Account: {
                Reading r;
                r.kind = Reading::Kind::Account;
                r.name = p.name;
                r.exists = AccountExists(p.name);
                st.evidence.push_back(r);
                break;
            }
            case ReadPlace::Kind::Version: {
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
    }
    return out;
}

std::string StatusJson(const std::vector<TweakStatus>& rows) {
    std::string out = "{\"tweaks\":[\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TweakStatus& st = rows[i];
        out += "{\"id\":" + std::to_string(st.id) + ",\"inCatalog\":" + (st.inCatalog ? "true" : "false") +
               ",\"label\":" + Json(st.label) + ",\"category\":" + (st.category.empty() ? std::string("null") : Json(st.category)) +
               ",\"inEffect\":" + (st.effect.state == EffectState::InEffect ? "true" : "false") +
               ",\"applicable\":" + (st.effect.state == EffectState::NotApplicable ? "false" : "true") +
               ",\"evidence\":[";
        for (std::size_t k = 0; k < st.evidence.size(); ++k) {
            if (k) out += ",";
            out += ReadingJson(st.evidence[k]);
        }
        out += "]}";
        out += i + 1 < rows.size() ? ",\n" : "\n";
    }
    return out + "]}\n";
}

}  // namespace qlcli
