#include "cli/exact_registry.h"

#include "cli/state_reader.h"
#include "platform/dry_run/dry_run_platform.h"
#include "platform/names.h"
#include "platform/platform.h"

namespace qlcli {

namespace {

constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegMultiSz = 7;

// Code points of a UTF-8 text; false for bytes that are not UTF-8.
bool CodePoints(const std::string& s, std::vector<std::uint32_t>* out) {
    out->clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
        std::uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out->push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

void AppendUtf8(std::uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool NarrowName(const std::string& utf8, std::string* out) { return Cp1252FromUtf8(utf8, out); }

Bytes WideFrom1252(const Bytes& narrow) {
    Bytes utf16;
    Utf16FromUtf8(Utf8From1252(std::string(narrow.begin(), narrow.end())), &utf16);
    return utf16;
}

Bytes NarrowFromWide(const Bytes& wide) {
    std::string narrow;
    if (!Cp1252FromUtf8(Utf8FromUtf16(wide), &narrow)) {
        narrow.clear();
        for (std::size_t i = 0; i + 1 < wide.size(); i += 2) narrow += '?';
    }
    return Bytes(narrow.begin(), narrow.end());
}

}  // namespace

bool IsTextType(std::uint32_t type) { return type == ql::kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

bool Utf16FromUtf8(const std::string& utf8, Bytes* out) {
    std::vector<std::uint32_t> cps;
    if (!CodePoints(utf8, &cps)) return false;
    out->clear();
    auto unit = [&](std::uint32_t u) {
        out->push_back(static_cast<std::uint8_t>(u & 0xFF));
        out->push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::uint32_t cp : cps) {
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return true;
}

std::string Utf8FromUtf16(const Bytes& utf16) {
    std::string out;
    for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
        std::uint32_t u = utf16[i] | (static_cast<std::uint32_t>(utf16[i + 1]) << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < utf16.size()) {
            const std::uint32_t low = utf16[i + 2] | (static_cast<std::uint32_t>(utf16[i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(u, &out);
    }
    return out;
}

long NarrowExactRegistry::KeyState(ql::RegKey root, const std::string& path) {
    std::string p;
    if (!NarrowName(path, &p)) return ql::kErrorFileNotFound;
    ql::RegKeyHolder h(m_reg);
    return m_reg.OpenKey(root, p.c_str(), ql::kKeyRead, h.Out());
}

long NarrowExactRegistry::Read(ql::RegKey root, const std::string& key, const std::string& name,
                               ExactValue* out) {
    std::string k, n;
    if (!NarrowName(key, &k) || !NarrowName(name, &n)) return ql::kErrorFileNotFound;
    ql::ScopedPlatform scope(ql::Platform{&m_reg, nullptr, nullptr, nullptr});
    const ValueState v = ReadValue(root, k, n);
    if (v.error != 0) return v.error;
    if (!v.present) return ql::kErrorFileNotFound;
    out->name = name;
    out->type = v.type;
    out->data = IsTextType(v.type) ? WideFrom1252(v.data) : v.data;
    return ql::kErrorSuccess;
}

long NarrowExactRegistry::ReadAll(ql::RegKey root, const std::string& key, std::vector<ExactValue>* out) {
    out->clear();
    std::string k;
    if (!NarrowName(key, &k)) return ql::kErrorFileNotFound;
    ql::ScopedPlatform scope(ql::Platform{&m_reg, nullptr, nullptr, nullptr});
    std::vector<NamedValue> values;
    const long r = ReadAllValues(root, k, &values);
    if (r != ql::kErrorSuccess) return r;
    for (const NamedValue& v : values) {
        ExactValue e;
        e.name = Utf8From1252(v.name);
        e.type = v.type;
        e.data = IsTextType(v.type) ? WideFrom1252(v.data) : v.data;
        out->push_back(std::move(e));
    }
    return ql::kErrorSuccess;
}

long NarrowExactRegistry::Write(ql::RegKey root, const std::string& key, const ExactValue& value) {
    std::string k, n;
    if (!NarrowName(key, &k) || !NarrowName(value.name, &n)) return ql::kErrorInvalidParameter;
    ql::RegKeyHolder h(m_reg);
    const long r = m_reg.OpenKey(root, k.c_str(), ql::kKeySetValue, h.Out());
    if (r != ql::kErrorSuccess) return r;
    const Bytes data = IsTextType(value.type) ? NarrowFromWide(value.data) : value.data;
    return m_reg.SetValue(h.Get(), n.c_str(), value.type, data.empty() ? nullptr : data.data(),
                          static_cast<std::uint32_t>(data.size()));
}

long NarrowExactRegistry::Delete(ql::RegKey root, const std::string& key, const std::string& name) {
    std::string k, n;
    if (!NarrowName(key, &k) || !NarrowName(name, &n)) return ql::kErrorFileNotFound;
    ql::RegKeyHolder h(m_reg);
    const long r = m_reg.OpenKey(root, k.c_str(), ql::kKeySetValue, h.Out());
    if (r != ql::kErrorSuccess) return r;
    return m_reg.DeleteValue(h.Get(), n.c_str());
}

namespace {

// Opens the parent of path (the root itself for a path of one name) and
// hands the change the parent and the last name.
template <typename Change>
long WithParent(ql::IRegistry& reg, ql::RegKey root, const std::string& path, std::uint32_t access, Change change) {
    const auto cut = path.rfind('\\');
    if (cut == std::string::npos) return change(root, path.c_str());
    ql::RegKeyHolder parent(reg);
    const long r = reg.OpenKey(root, path.substr(0, cut).c_str(), access, parent.Out());
    if (r != ql::kErrorSuccess) return r;
    return change(parent.Get(), path.c_str() + cut + 1);
}

}  // namespace

long NarrowExactRegistry::CreateKey(ql::RegKey root, const std::string& path) {
    std::string p;
    if (!NarrowName(path, &p)) return ql::kErrorInvalidParameter;
    return WithParent(m_reg, root, p, ql::kKeyCreateSubKey, [&](ql::RegKey parent, const char* name) {
        ql::RegKeyHolder made(m_reg);
        return m_reg.CreateKey(parent, name, ql::kKeyRead, made.Out());
    });
}

long NarrowExactRegistry::DeleteKey(ql::RegKey root, const std::string& path) {
    std::string p;
    if (!NarrowName(path, &p)) return ql::kErrorFileNotFound;
    return WithParent(m_reg, root, p, ql::kKeyAllAccess,
                      [&](ql::RegKey parent, const char* name) { return m_reg.DeleteKey(parent, name); });
}

Bytes NarrowExactRegistry::StoredForm(std::uint32_t type, const Bytes& narrowData) {
    return IsTextType(type) ? WideFrom1252(narrowData) : narrowData;
}

}  // namespace qlcli
