#include "cli/run/state_reader.h"

#include "platform/platform.h"

namespace qlcli {

namespace {

// The largest value the companion reads whole; the registry itself allows
// about a megabyte per value.
constexpr std::uint32_t kMaxData = 16u * 1024u * 1024u;
constexpr std::uint32_t kMaxName = 16384;  // characters, the registry's limit for value names

}  // namespace

ValueState ReadValue(ql::RegKey root, const std::string& key, const std::string& name) {
    ValueState v;
    ql::IRegistry& reg = ql::Registry();
    ql::RegKeyHolder h(reg);
    const long open = reg.OpenKey(root, key.c_str(), ql::kKeyRead, h.Out());
    if (open == ql::kErrorFileNotFound) return v;
    if (open != ql::kErrorSuccess) {
        v.error = open;
        return v;
    }
    v.keyPresent = true;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    long r = reg.QueryValue(h.Get(), name.c_str(), &type, nullptr, &size);
    // The value may change between the two reads; ask again while it grows.
    for (int attempt = 0; attempt < 8 && r == ql::kErrorSuccess; ++attempt) {
        if (size > kMaxData) {
            v.error = ql::kErrorMoreData;
            return v;
        }
        Bytes data(size == 0 ? 1 : size);
        std::uint32_t got = size;
        r = reg.QueryValue(h.Get(), name.c_str(), &type, data.data(), &got);
        if (r == ql::kErrorMoreData) {
            size = got > size ? got : size * 2 + 16;
            r = ql::kErrorSuccess;
            continue;
        }
        if (r != ql::kErrorSuccess) break;
        data.resize(got);
        v.present = true;
        v.type = type;
        v.data = std::move(data);
        return v;
    }
    if (r != ql::kErrorFileNotFound) v.error = r == ql::kErrorSuccess ? ql::kErrorMoreData : r;
    return v;
}

long KeyState(ql::RegKey root, const std::string& path) {
    ql::IRegistry& reg = ql::Registry();
    ql::RegKeyHolder h(reg);
    const long r = reg.OpenKey(root, path.c_str(), ql::kKeyRead, h.Out());
    if (r == ql::kErrorSuccess) return 1;
    if (r == ql::kErrorFileNotFound) return 0;
    return -r;
}

bool KeyExists(ql::RegKey root, const std::string& path) { return KeyState(root, path) == 1; }

long ReadAllValues(ql::RegKey root, const std::string& path, std::vector<NamedValue>* out) {
    out->clear();
    ql::IRegistry& reg = ql::Registry();
    ql::RegKeyHolder h(reg);
    const long open = reg.OpenKey(root, path.c_str(), ql::kKeyRead, h.Out());
    if (open != ql::kErrorSuccess) return open;
    std::vector<char> name(kMaxName + 1);
    Bytes data(4096);
    for (std::uint32_t index = 0;; ++index) {
        long r = ql::kErrorMoreData;
        std::uint32_t nameSize = 0, type = 0, dataSize = 0;
        while (r == ql::kErrorMoreData) {
            nameSize = kMaxName + 1;
            dataSize = static_cast<std::uint32_t>(data.size());
            r = reg.EnumValue(h.Get(), index, name.data(), &nameSize, &type, data.data(), &dataSize);
            if (r != ql::kErrorMoreData) break;
            if (data.size() >= kMaxData) return r;
            std::size_t next = data.size() * 2;
            if (dataSize > data.size()) next = dataSize;
            data.resize(next > kMaxData ? kMaxData : next);
        }
        if (r == ql::kErrorNoMoreItems) return ql::kErrorSuccess;
        if (r != ql::kErrorSuccess) return r;
        NamedValue v;
        v.name.assign(name.data(), nameSize);
        v.type = type;
        v.data.assign(data.begin(), data.begin() + dataSize);
        out->push_back(std::move(v));
    }
}

std::string ValueStateText(const ValueState& v, std::size_t maxBytes) {
    if (v.error != 0) return "unreadable: " + ResultText(v.error);
    if (!v.present) return "absent";
    return ValueText(v.type, v.data, maxBytes);
}

}  // namespace qlcli
