#include "cli/status.h"

#include <cstdio>

#include "cli/read_log.h"
#include "engine/catalog.h"
#include "engine/service_manager.h"

namespace qlcli {

namespace {

Reading ValueReading(ql::RegKey root, const std::string& key, const std::string& name) {
    Reading r;
    r.kind = Reading::Kind::Value;
    r.root = root;
    r.key = key;
    r.name = name;
    r.value = ReadValue(root, key, name);
    return r;
}

Reading ServiceReading(const std::string& name, IProbe& probe) {
    Reading r;
    r.kind = Reading::Kind::Service;
    r.name = name;
    CServiceManager services;
    r.startType = static_cast<std::uint32_t>(services.GetStartType(name.c_str()));
    r.state = probe.ServiceState(name.c_str());
    return r;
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
            return KeyText(r.root, r.key) + " [" + r.name + "]: " + ValueStateText(r.value);
        case Reading::Kind::Key:
            return KeyText(r.root, r.key) + ": " + ValueStateText(r.value);
        case Reading::Kind::Service:
            return "service " + r.name + ": start type " +
                   (r.startType == static_cast<std::uint32_t>(StartType::Unknown) ? std::string("missing (not installed or unreadable)")
                                                    : StartTypeText(r.startType)) +
                   ", " + StateWord(r.state);
        case Reading::Kind::Account:
            return "account " + r.name + ": " + (r.exists ? "exists" : "missing");
        case Reading::Kind::Edition:
            return "Windows edition: " + std::to_string(r.edition) + " (" + EditionWord(r.edition) + ")";
    }
    return std::string();
}

std::string Json(const std::string& text1252) {
    const std::string s = Utf8From1252(text1252);
    std::string out = "\"";
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (b < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string ReadingJson(const Reading& r) {
    switch (r.kind) {
        case Reading::Kind::Value: {
            std::string j = "{\"kind\":\"value\",\"root\":" + Json(RootName(r.root)) + ",\"key\":" + Json(r.key) +
                            ",\"name\":" + Json(r.name) + ",\"keyPresent\":" + (r.value.keyPresent ? "true" : "false") +
                            ",\"present\":" + (r.value.present ? "true" : "false");
            if (r.value.error) j += ",\"error\":" + std::to_string(r.value.error);
            if (r.value.present) {
                j += ",\"type\":" + std::to_string(r.value.type) + ",\"typeName\":" + Json(TypeName(r.value.type)) +
                     ",\"data\":\"" + Hex(r.value.data) + "\"";
                std::string text;
                if (r.value.type == ql::kRegDword && r.value.data.size() == 4) {
                    j += ",\"number\":" + std::to_string(Dword(r.value.data));
                } else if (r.value.type == ql::kRegSz && CleanText(r.value.data, &text)) {
                    j += ",\"text\":" + Json(text);
                }
            }
            return j + "}";
        }
        case Reading::Kind::Key:
            return "{\"kind\":\"key\",\"root\":" + Json(RootName(r.root)) + ",\"key\":" + Json(r.key) +
                   ",\"present\":false" + (r.value.error ? ",\"error\":" + std::to_string(r.value.error) : "") + "}";
        case Reading::Kind::Service:
            return "{\"kind\":\"service\",\"name\":" + Json(r.name) +
                   ",\"startType\":" + std::to_string(r.startType) + ",\"readable\":" +
                   (r.startType == static_cast<std::uint32_t>(StartType::Unknown) ? "false" : "true") + ",\"state\":" + Json(StateWord(r.state)) + "}";
        case Reading::Kind::Account:
            return "{\"kind\":\"account\",\"name\":" + Json(r.name) + ",\"exists\":" + (r.exists ? "true" : "false") + "}";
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

TweakStatus ReadStatus(TweakId id, IProbe& probe, const LabelFn& labels) {
    TweakStatus st;
    st.id = id;
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
    st.inCatalog = entry != nullptr;
    st.label = TweakLabel(id, labels);
    if (entry && entry->categoryString && labels) st.category = labels(entry->categoryString);
    CTweakEngine engine;
    ReadLog log(ql::CurrentPlatform());
    {
        ql::ScopedPlatform scope(log.Get());
        st.inEffect = engine.QueryTweak(id);
    }
    if (!st.inCatalog) return st;
    for (const ReadPlace& p : log.Places()) {
        switch (p.kind) {
            case ReadPlace::Kind::Value:
                st.evidence.push_back(ValueReading(p.root, p.key, p.name));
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
        std::snprintf(head, sizeof head, "%2d  %-9s  %-24s  ", static_cast<int>(st.id), st.inEffect ? "yes" : "no",
                      st.category.empty() ? "-" : st.category.c_str());
        out += head;
        out += st.inCatalog ? (st.label.empty() ? std::string("(no tree item)") : st.label) : "(not in the catalog)";
        out += "\n";
        if (st.inCatalog && st.evidence.empty()) out += "      nothing to read: the tweak does nothing\n";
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
               ",\"inEffect\":" + (st.inEffect ? "true" : "false") + ",\"evidence\":[";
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
