// All four in-memory backends, installed as the current platform for the
// object's lifetime.
#pragma once
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_services.h"
#include "platform/memory/memory_system.h"
#include "platform/platform.h"

namespace ql {

struct MemoryPlatform {
    MemoryRegistry registry;
    MemoryServices services;
    MemorySystem system;
    MemoryPrompts prompts;
    ScopedPlatform scope{Platform{&registry, &services, &system, &prompts}};
};

}  // namespace ql
