// The wide, exact operations of the registry seam over the wide calls of
// ADVAPI32, each in the view its root asks for.
#include <windows.h>

#include "base/text_forms.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/win32_platform.h"

namespace ql {

namespace {

// The largest value read whole; the registry itself allows about a megabyte.
constexpr DWORD kMaxData = 16u * 1024u * 1024u;
constexpr DWORD kMaxName = 16384;  // characters, the registry's limit for value names


struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

long Open(RegKey root, const std::string& path, REGSAM access, Key* k) {
    return RegOpenKeyExW(SystemKey(root), WideZ(path).data(), 0, access | ViewAccess(root), &k->h);
}

std::string Parent(const std::string& path) {
    const auto cut = path.rfind('\\');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string Leaf(const std::string& path) {
    const auto cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The key that holds path's last part, opened with access into *parent, in
// *base: the root itself (in its view) for a key right below it.
long OpenParent(RegKey root, const std::string& path, REGSAM access, Key* parent, RegKey* base) {
    *base = root;
    const std::string up = Parent(path);
    if (up.empty()) return ERROR_SUCCESS;
    const long r = Open(root, up, access, parent);
    if (r == ERROR_SUCCESS) *base = reinterpret_cast<RegKey>(parent->h);
    return r;
}

}  // namespace

long Win32Registry::KeyState(RegKey root, const std::string& path) {
    Key k;
    return Open(root, path, KEY_READ, &k);
}

long Win32Registry::ReadExact(RegKey root, const std::string& key, const std::string& name,
                              ExactValue* out) {
    Key k;
    long r = Open(root, key, KEY_QUERY_VALUE, &k);
    if (r != ERROR_SUCCESS) return r;
    const std::vector<wchar_t> n = WideZ(name);
    DWORD size = 0, type = 0;
    r = RegQueryValueExW(k.h, n.data(), nullptr, &type, nullptr, &size);
    // The value may grow between the two reads; ask again while it does.
    for (int attempt = 0; attempt < 8 && r == ERROR_SUCCESS; ++attempt) {
        if (size > kMaxData) return ERROR_MORE_DATA;
        std::vector<std::uint8_t> data(size ? size : 1);
        DWORD got = size;
        r = RegQueryValueExW(k.h, n.data(), nullptr, &type, data.data(), &got);
        if (r == ERROR_MORE_DATA) {
            size = got > size ? got : size * 2 + 16;
            r = ERROR_SUCCESS;
            continue;
        }
        if (r != ERROR_SUCCESS) return r;
        data.resize(got);
        out->name = name;
        out->type = type;
        out->data = std::move(data);
        return ERROR_SUCCESS;
    }
    return r == ERROR_SUCCESS ? ERROR_MORE_DATA : r;
}

long Win32Registry::ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) {
    out->clear();
    Key k;
    const long open = Open(root, key, KEY_QUERY_VALUE, &k);
    if (open != ERROR_SUCCESS) return open;
    std::vector<wchar_t> name(kMaxName + 1);
    std::vector<std::uint8_t> data(4096);
    for (DWORD index = 0;; ++index) {
        LONG r = ERROR_MORE_DATA;
        DWORD nameSize = 0, type = 0, dataSize = 0;
        while (r == ERROR_MORE_DATA) {
            nameSize = kMaxName + 1;
            dataSize = static_cast<DWORD>(data.size());
            r = RegEnumValueW(k.h, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
            if (r != ERROR_MORE_DATA) break;
            if (data.size() >= kMaxData) return r;
            std::size_t next = data.size() * 2;
            if (dataSize > data.size()) next = dataSize;
            data.resize(next > kMaxData ? kMaxData : next);
        }
        if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (r != ERROR_SUCCESS) return r;
        ExactValue v;
        v.name = Utf8FromWide(name.data(), nameSize);
        v.type = type;
        v.data.assign(data.begin(), data.begin() + dataSize);
        out->push_back(std::move(v));
    }
}

long Win32Registry::WriteExact(RegKey root, const std::string& key, const ExactValue& value) {
    Key k;
    const long r = Open(root, key, KEY_SET_VALUE, &k);
    if (r != ERROR_SUCCESS) return r;
    return RegSetValueExW(k.h, WideZ(value.name).data(), 0, value.type,
                          value.data.empty() ? nullptr : value.data.data(), static_cast<DWORD>(value.data.size()));
}

long Win32Registry::DeleteValueExact(RegKey root, const std::string& key, const std::string& name) {
    Key k;
    const long r = Open(root, key, KEY_SET_VALUE, &k);
    if (r != ERROR_SUCCESS) return r;
    return RegDeleteValueW(k.h, WideZ(name).data());
}

long Win32Registry::CreateKeyPath(RegKey root, const std::string& path) {
    Key parent;
    RegKey base = 0;
    const long r = OpenParent(root, path, KEY_CREATE_SUB_KEY, &parent, &base);
    if (r != ERROR_SUCCESS) return r;
    Key made;
    // The redirector does not remember the view a handle was opened in: a
    // call below the parent asks for the root's view again.
    return RegCreateKeyExW(SystemKey(base), WideZ(Leaf(path)).data(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | ViewAccess(root), nullptr, &made.h, nullptr);
}

long Win32Registry::DeleteKeyPath(RegKey root, const std::string& path) {
    Key parent;
    RegKey base = 0;
    const long r = OpenParent(root, path, KEY_ALL_ACCESS, &parent, &base);
    if (r != ERROR_SUCCESS) return r;
    return DeleteKeyInViewW(base, WideZ(Leaf(path)).data(), ViewAccess(root));
}

std::vector<std::uint8_t> Win32Registry::StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) {
    if (!IsTextType(type) || narrowData.empty()) return narrowData;
    // As the narrow write converts it: by the ANSI code page, every byte.
    const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(narrowData.data()),
                                      static_cast<int>(narrowData.size()), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(narrowData.data()),
                            static_cast<int>(narrowData.size()), wide.data(), n);
    }
    std::vector<std::uint8_t> out;
    for (wchar_t ch : wide) {
        out.push_back(static_cast<std::uint8_t>(ch & 0xFF));
        out.push_back(static_cast<std::uint8_t>((ch >> 8) & 0xFF));
    }
    return out;
}

bool Win32Registry::TwoViews() { return RunsUnderWow64(); }

}  // namespace ql
