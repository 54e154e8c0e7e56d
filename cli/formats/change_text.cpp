/*
 * Words a recorded call and works out the state of its place before and after it. ChangeText
 * prints names as it gets them, so a caller that wants UTF-8 passes the record through
 * WithUtf8Names first. PriorState and StateAfter read the same record but use different fields of
 * it, and PriorText words the former.
 */
#include "cli/formats/change_text.h"

#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"

namespace qlcli {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

std::string Where(const ql::RecordedChange& c) {
    // A record can lack its root; the key path is still shown, behind a marker in place of the
    // root's name.
    return c.root ? KeyText(c.root, c.key) : "(unknown key)\\" + c.key;
}

}  // namespace

std::string ChangeText(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    switch (c.kind) {
        case K::OpenForChange:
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

// Convert a record once only: byte E9 becomes C3 A9, and a second pass would take those two bytes
// for two characters and give C3 83 C2 A9. A program's file, parameters and directory stay as they
// are.
ql::RecordedChange WithUtf8Names(const ql::RecordedChange& c) {
    ql::RecordedChange u = c;
    u.key = Utf8From1252(c.key);
    u.value = Utf8From1252(c.value);
    u.service = Utf8From1252(c.service);
    return u;
}

namespace {

bool AtAPlace(ql::ChangeKind k) {
    return k != ql::ChangeKind::OpenForChange && k != ql::ChangeKind::StartProgram && k != ql::ChangeKind::Wait;
}

}  // namespace

ql::PlaceState PriorState(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    switch (c.kind) {
        case K::SetValue:
        case K::DeleteValue:
            return c.priorPresent ? NarrowValueState(c.priorType, c.priorData) : ql::PlaceState::Absent();
        case K::CreateKey:
        case K::DeleteKey: return c.priorPresent ? ql::PlaceState::KeyPresent() : ql::PlaceState::Absent();
        // Without a prior start type the result is the default PlaceState, not Absent as for keys
        // and values.
        case K::SetStartType: return c.priorPresent ? ql::PlaceState::StartTypeOf(c.priorStartType) : ql::PlaceState();
        case K::StopService:
        // For these two kinds priorPresent tells whether the service was running, not whether it
        // exists.
        case K::StartService: return ql::PlaceState::ServiceIn(c.priorPresent ? ql::kStateRunning : ql::kStateStopped);
        case K::OpenForChange:
        case K::StartProgram:
        case K::Wait: break;
    }
    return ql::PlaceState();
}

// Does not look at the call's result, so the caller must know that it succeeded; CallFactsOf uses
// PriorState where it did not.
ql::PlaceState StateAfter(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    switch (c.kind) {
        case K::SetValue: return NarrowValueState(c.type, c.data);
        case K::DeleteValue:
        case K::DeleteKey: return ql::PlaceState::Absent();
        case K::CreateKey: return ql::PlaceState::KeyPresent();
        case K::SetStartType: return ql::PlaceState::StartTypeOf(c.startType);
        case K::StopService: return ql::PlaceState::ServiceIn(ql::kStateStopped);
        case K::StartService: return ql::PlaceState::ServiceIn(ql::kStateRunning);
        case K::OpenForChange:
        case K::StartProgram:
        case K::Wait: break;
    }
    return ql::PlaceState();
}

std::string PriorText(const ql::RecordedChange& c) {
    return AtAPlace(c.kind) ? StateText(PriorState(c)) : std::string();
}

}  // namespace qlcli
