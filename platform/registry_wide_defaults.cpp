// The wide operations of the registry seam made through its narrow calls,
// for the stores that hold only Windows-1252 text.
#include <utility>

#include "base/error_codes.h"
#include "platform/owners.h"
#include "platform/registry.h"
#include "base/text_forms.h"

namespace ql {

namespace {

using Data = std::vector<std::uint8_t>;

// The largest value read whole; the registry itself allows about a megabyte.
constexpr std::uint32_t kMaxData = 16u * 1024u * 1024u;
constexpr std::uint32_t kMaxName = 16384;  // characters, the registry's limit for value names

Data WideFrom1252(const Data& narrow) {
    Data utf16;
    Utf16FromUtf8(Utf8From1252(std::string(narrow.begin(), narrow.end())), &utf16);
    return utf16;
}

Data NarrowFromWide(const Data& wide) {
    std::string narrow;
    if (!Cp1252FromUtf8(Utf8FromUtf16(wide), &narrow)) {
        narrow.clear();
        for (std::size_t i = 0; i + 1 < wide.size(); i += 2) narrow += '?';
    }
    return Data(narrow.begin(), narrow.end());
}

Data StoredText(std::uint32_t type, const Data& narrow) { return IsTextType(type) ? WideFrom1252(narrow) : narrow; }

// Opens the parent of path (the root itself for a path of one name) and
// hands the change the parent and the last name.
template <typename Change>
long WithParent(IRegistry& reg, RegKey root, const std::string& path, std::uint32_t access, Change change) {
    const auto cut = path.rfind('\\');
    if (cut == std::string::npos) return change(root, path.c_str());
    RegKeyHolder parent(reg);
    const long r = reg.OpenKey(root, path.substr(0, cut).c_str(), access, parent.Out());
    if (r != kErrorSuccess) return r;
    return change(parent.Get(), path.c_str() + cut + 1);
}

}  // namespace

long IRegistry::KeyState(RegKey root, const std::string& path) {
    std::string p;
    if (!Cp1252FromUtf8(path, &p)) return kErrorFileNotFound;
    RegKeyHolder h(*this);
    return OpenKey(root, p.c_str(), kKeyRead, h.Out());
}

long IRegistry::ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) {
    std::string k, n;
    if (!Cp1252FromUtf8(key, &k) || !Cp1252FromUtf8(name, &n)) return kErrorFileNotFound;
    RegKeyHolder h(*this);
    long r = OpenKey(root, k.c_str(), kKeyRead, h.Out());
    if (r != kErrorSuccess) return r;
    std::uint32_t size = 0, type = 0;
    r = QueryValue(h.Get(), n.c_str(), &type, nullptr, &size);
    // The value may grow between the two reads; ask again while it does.
    for (int attempt = 0; attempt < 8 && r == kErrorSuccess; ++attempt) {
        if (size > kMaxData) return kErrorMoreData;
        Data data(size == 0 ? 1 : size);
        std::uint32_t got = size;
        r = QueryValue(h.Get(), n.c_str(), &type, data.data(), &got);
        if (r == kErrorMoreData) {
            size = got > size ? got : size * 2 + 16;
            r = kErrorSuccess;
            continue;
        }
        if (r != kErrorSuccess) return r;
        data.resize(got);
        out->name = name;
        out->type = type;
        out->data = StoredText(type, data);
        return kErrorSuccess;
    }
    return r == kErrorSuccess ? kErrorMoreData : r;
}

long IRegistry::ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) {
    out->clear();
    std::string k;
    if (!Cp1252FromUtf8(key, &k)) return kErrorFileNotFound;
    RegKeyHolder h(*this);
    const long open = OpenKey(root, k.c_str(), kKeyRead, h.Out());
    if (open != kErrorSuccess) return open;
    std::vector<char> name(kMaxName + 1);
    Data data(4096);
    for (std::uint32_t index = 0;; ++index) {
        long r = kErrorMoreData;
        std::uint32_t nameSize = 0, type = 0, dataSize = 0;
        while (r == kErrorMoreData) {
            nameSize = kMaxName + 1;
            dataSize = static_cast<std::uint32_t>(data.size());
            r = EnumValue(h.Get(), index, name.data(), &nameSize, &type, data.data(), &dataSize);
            if (r != kErrorMoreData) break;
            if (data.size() >= kMaxData) return r;
            std::size_t next = data.size() * 2;
            if (dataSize > data.size()) next = dataSize;
            data.resize(next > kMaxData ? kMaxData : next);
        }
        if (r == kErrorNoMoreItems) return kErrorSuccess;
        if (r != kErrorSuccess) return r;
        ExactValue v;
        v.name = Utf8From1252(std::string(name.data(), nameSize));
        v.type = type;
        v.data = StoredText(type, Data(data.begin(), data.begin() + dataSize));
        out->push_back(std::move(v));
    }
}

long IRegistry::WriteExact(RegKey root, const std::string& key, const ExactValue& value) {
    std::string k, n;
    if (!Cp1252FromUtf8(key, &k) || !Cp1252FromUtf8(value.name, &n)) return kErrorInvalidParameter;
    RegKeyHolder h(*this);
    const long r = OpenKey(root, k.c_str(), kKeySetValue, h.Out());
    if (r != kErrorSuccess) return r;
    const Data data = IsTextType(value.type) ? NarrowFromWide(value.data) : value.data;
    return SetValue(h.Get(), n.c_str(), value.type, data.empty() ? nullptr : data.data(),
                    static_cast<std::uint32_t>(data.size()));
}

long IRegistry::DeleteValueExact(RegKey root, const std::string& key, const std::string& name) {
    std::string k, n;
    if (!Cp1252FromUtf8(key, &k) || !Cp1252FromUtf8(name, &n)) return kErrorFileNotFound;
    RegKeyHolder h(*this);
    const long r = OpenKey(root, k.c_str(), kKeySetValue, h.Out());
    if (r != kErrorSuccess) return r;
    return DeleteValue(h.Get(), n.c_str());
}

long IRegistry::CreateKeyPath(RegKey root, const std::string& path) {
    std::string p;
    if (!Cp1252FromUtf8(path, &p)) return kErrorInvalidParameter;
    return WithParent(*this, root, p, kKeyCreateSubKey, [&](RegKey parent, const char* name) {
        RegKeyHolder made(*this);
        return CreateKey(parent, name, kKeyRead, made.Out());
    });
}

long IRegistry::DeleteKeyPath(RegKey root, const std::string& path) {
    std::string p;
    if (!Cp1252FromUtf8(path, &p)) return kErrorFileNotFound;
    return WithParent(*this, root, p, kKeyAllAccess,
                      [&](RegKey parent, const char* name) { return DeleteKey(parent, name); });
}

std::vector<std::uint8_t> IRegistry::StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) {
    return StoredText(type, narrowData);
}

}  // namespace ql
