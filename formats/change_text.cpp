/*
 * Puts recorded changes into words. ChangeText says what a change does and PriorText what its
 * place held before, each by a switch over the kind that reads only the fields belonging to it.
 * WithUtf8Names makes a copy with converted names, which can be handed to ChangeText in place of
 * the record.
 */
#include "formats/change_text.h"

#include "formats/reg_text.h"

namespace qlcli {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Where(const ql::RecordedChange& c) {
    // A root of 0 has no name to show, so a placeholder stands in its place.
    return c.root ? KeyText(c.root, c.key) : "(unknown key)\\" + c.key;
}

}  // namespace

std::string ChangeText(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    switch (c.kind) {
        case K::OpenForChange:
            // An empty service name is what tells an opened key from an opened service.
            return c.service.empty() ? "open key " + Where(c) + " for changing"
                                     : "open service " + c.service + " for changing";
        case K::SetValue:
            return "set " + Where(c) + " [" + c.value + "] " + ValueText(c.type, c.data);
        case K::DeleteValue: return "delete value " + Where(c) + " [" + c.value + "]";
        case K::DeleteKey: return "delete key " + Where(c);
        case K::CreateKey: return "create key " + Where(c);
        case K::SetStartType:
            return "set start type of service " + c.service + " to " + StartTypeText(c.startType);
        case K::StopService: return "stop service " + c.service;
        case K::StartService: return "start service " + c.service;
        case K::StartProgram:
            return "start program " + Quoted(c.file) + " with " + Quoted(c.parameters) +
                   (c.hasDirectory ? " in " + Quoted(c.directory) : std::string()) + ", hidden";
        case K::Wait: return "wait " + std::to_string(c.milliseconds) + " ms";
    }
    return std::string();
}

ql::RecordedChange WithUtf8Names(const ql::RecordedChange& c) {
    // Works on a copy, so the record keeps its names. Apply it once only: the byte E9 becomes C3
    // A9, and a second pass would turn that into two characters.
    ql::RecordedChange u = c;
    u.key = Utf8From1252(c.key);
    u.value = Utf8From1252(c.value);
    u.service = Utf8From1252(c.service);
    return u;
}

std::string PriorText(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    switch (c.kind) {
        case K::SetValue:
        case K::DeleteValue:
            return c.priorPresent ? ValueText(c.priorType, c.priorData, 48) : "missing";
        case K::CreateKey:
        case K::DeleteKey: return c.priorPresent ? "present" : "missing";
        case K::SetStartType: return c.priorPresent ? StartTypeText(c.priorStartType) : "unreadable";
        case K::StopService:
        case K::StartService: return c.priorPresent ? "running" : "not running";
        // These kinds have no prior state to tell, so the result is empty.
        case K::OpenForChange:
        case K::StartProgram:
        case K::Wait: break;
    }
    return std::string();
}

}  // namespace qlcli
