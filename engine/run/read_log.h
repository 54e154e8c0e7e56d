// What a query reads: a decorator over the registry, service and system
// seams that passes every call on and notes each value read (or each key
// that would not open for reading), each service opened and each account
// and version lookup, in order. Status shows these as its evidence, so
// that it never keeps its own list of what a tweak's query looks at.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qlcli {

struct ReadPlace {
    enum class Kind { Value, MissingKey, Service, Account, Version };
    Kind kind = Kind::Value;
    ql::RegKey root = 0;
    std::string key;
    std::string name;  // value, service or account name
};

class ReadLog {
public:
    explicit ReadLog(const ql::Platform& inner);
    const ql::Platform& Get() const { return m_platform; }
    // Each place once, in the order first read.
    const std::vector<ReadPlace>& Places() const { return m_places; }

private:
    class Registry;
    class Services;
    class System;
    void Note(ReadPlace p);

    std::vector<ReadPlace> m_places;
    std::unique_ptr<Registry> m_registry;
    std::unique_ptr<Services> m_services;
    std::unique_ptr<System> m_system;
    ql::Platform m_platform;

public:
    ~ReadLog();
};

}  // namespace qlcli
