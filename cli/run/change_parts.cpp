#include "cli/run/change_parts.h"

namespace qlcli {

bool WantsChange(std::uint32_t access) { return (access & (ql::kKeySetValue | ql::kKeyCreateSubKey)) != 0; }

KeyPlace Below(const KeyPlace& p, const char* sub) {
    KeyPlace r = p;
    if (sub && *sub) r.path = r.path.empty() ? sub : r.path + "\\" + sub;
    return r;
}

bool KeyPlaces::Find(ql::RegKey key, KeyPlace* out) const {
    if (ql::IsRoot(key)) {
        *out = KeyPlace{key, std::string()};
        return true;
    }
    auto it = m_open.find(key);
    if (it == m_open.end()) return false;
    *out = it->second;
    return true;
}

KeyPlace KeyPlaces::Of(ql::RegKey key) const {
    KeyPlace p;
    return Find(key, &p) ? p : KeyPlace{0, "?"};
}

ql::RecordedChange ChangeAt(ql::ChangeKind kind, const KeyPlace& p, const char* value) {
    ql::RecordedChange c;
    c.kind = kind;
    c.root = p.root;
    c.key = p.path;
    if (value) c.value = value;
    return c;
}

ql::RecordedChange ValueWrite(const KeyPlace& p, const char* name, std::uint32_t type, const void* data,
                              std::uint32_t size) {
    ql::RecordedChange c = ChangeAt(ql::ChangeKind::SetValue, p, name);
    c.type = type;
    if (data && size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        c.data.assign(b, b + size);
    }
    return c;
}

ql::RecordedChange ProgramStart(const ql::StartRecord& record) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StartProgram;
    c.file = record.lpFile ? record.lpFile : "";
    c.parameters = record.lpParameters ? record.lpParameters : "";
    c.hasDirectory = record.lpDirectory != nullptr;
    c.directory = record.lpDirectory ? record.lpDirectory : "";
    return c;
}

ql::RecordedChange WaitFor(std::uint32_t milliseconds) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::Wait;
    c.milliseconds = milliseconds;
    return c;
}

long ReadValueNow(ql::IRegistry& registry, ql::RegKey key, const char* name, std::uint32_t* type,
                  std::vector<std::uint8_t>* data) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint32_t size = 0;
        long r = registry.QueryValue(key, name, type, nullptr, &size);
        if (r != ql::kErrorSuccess) return r;
        data->assign(size ? size : 1, 0);
        std::uint32_t got = size;
        r = registry.QueryValue(key, name, type, data->data(), &got);
        if (r == ql::kErrorMoreData) continue;
        if (r != ql::kErrorSuccess) return r;
        data->resize(got);
        return r;
    }
    return ql::kErrorMoreData;
}

const ql::ServiceConfig* ReadConfigNow(ql::IServiceControl& services, ql::ScHandle service,
                                       std::vector<std::uint8_t>* buffer) {
    buffer->assign(8192, 0);
    std::uint32_t needed = 0;
    bool ok = services.QueryConfig(service, reinterpret_cast<ql::ServiceConfig*>(buffer->data()),
                                   static_cast<std::uint32_t>(buffer->size()), &needed);
    if (!ok && needed > buffer->size()) {
        buffer->resize(needed);
        ok = services.QueryConfig(service, reinterpret_cast<ql::ServiceConfig*>(buffer->data()), needed, &needed);
    }
    return ok ? reinterpret_cast<const ql::ServiceConfig*>(buffer->data()) : nullptr;
}

}  // namespace qlcli
