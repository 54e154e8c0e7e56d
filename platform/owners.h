// The small owners of the handles the seams hand out: each closes its handle
// through the seam that opened it, on every path.
#pragma once
#include <cstdint>

#include "platform/registry.h"
#include "platform/services.h"

namespace ql {

// Owns one open key. Moving hands the key on; the moved-from holder owns
// nothing. Opening or creating through the holder closes what it held.
class RegKeyHolder {
public:
    explicit RegKeyHolder(IRegistry& reg) : m_reg(&reg) {}
    ~RegKeyHolder() { Close(); }
    RegKeyHolder(const RegKeyHolder&) = delete;
    RegKeyHolder& operator=(const RegKeyHolder&) = delete;
    RegKeyHolder(RegKeyHolder&& other) noexcept : m_reg(other.m_reg), m_key(other.m_key) {
        other.m_key = 0;
    }
    RegKeyHolder& operator=(RegKeyHolder&& other) noexcept {
        if (this != &other) {
            Close();
            m_reg = other.m_reg;
            m_key = other.m_key;
            other.m_key = 0;
        }
        return *this;
    }

    long Open(RegKey parent, const char* path, std::uint32_t access) {
        return m_reg->OpenKey(parent, path, access, Out());
    }
    long Create(RegKey parent, const char* name, std::uint32_t access) {
        return m_reg->CreateKey(parent, name, access, Out());
    }

    RegKey* Out() {
        Close();
        return &m_key;
    }
    RegKey Get() const { return m_key; }
    bool IsOpen() const { return m_key != 0; }
    void Close() {
        if (m_key != 0) {
            m_reg->CloseKey(m_key);
            m_key = 0;
        }
    }

private:
    IRegistry* m_reg;
    RegKey m_key = 0;
};

// Owns one service-manager or service handle.
class ScHandleHolder {
public:
    ScHandleHolder(IServiceControl& sc, ScHandle h) : m_sc(sc), m_h(h) {}
    ~ScHandleHolder() {
        if (m_h != 0) m_sc.CloseHandle(m_h);
    }
    ScHandleHolder(const ScHandleHolder&) = delete;
    ScHandleHolder& operator=(const ScHandleHolder&) = delete;
    ScHandle Get() const { return m_h; }
    explicit operator bool() const { return m_h != 0; }

private:
    IServiceControl& m_sc;
    ScHandle m_h;
};

}  // namespace ql
