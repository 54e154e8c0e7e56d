/*
 * Gathers what one recorded call did into a CallFacts: its place as text and as registry fields,
 * and the state before and after. CallFactsOf converts the names to UTF-8 first and takes
 * everything else from that copy, then has SetRegistryPlace fill the registry fields for keys and
 * values.
 */
#include "cli/formats/call_facts.h"

#include "cli/formats/change_text.h"
#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"

namespace qlcli {

void SetRegistryPlace(CallFacts* f, ql::RegKey root, const std::string& key, const std::string* value) {
    // Without a valid root the fields stay as they were, and ChangeJson, which goes by an empty
    // root, then writes the key as null.
    if (!ql::IsRoot(root)) return;
    f->root = RootName(root);
    f->key = ShownPath(root, key);
    f->isValue = value != nullptr;
    if (value) f->value = *value;
    const ql::RegView view = ql::ViewOf(root);
    f->view = view == ql::RegView::Bits64 ? "64" : view == ql::RegView::Bits32 ? "32" : "";
}

CallFacts CallFactsOf(const ql::RecordedChange& narrow) {
    using K = ql::ChangeKind;
    const ql::RecordedChange c = WithUtf8Names(narrow);
    CallFacts f;
    const ql::PlaceState prior = PriorState(c);
    const std::string before = PriorText(c);
    // A CreateKey that returned 0 leaves the key there even if it was not effective, so its after
    // state is present. Any other call without effect keeps its prior state as after.
    const bool done = c.effective || (c.kind == K::CreateKey && c.result == 0);
    switch (c.kind) {
        case K::SetValue:
        case K::DeleteValue:
            f.place = KeyText(c.root, c.key) + " [" + c.value + "]";
            break;
        case K::CreateKey:
        case K::DeleteKey:
            f.place = KeyText(c.root, c.key);
            break;
        case K::SetStartType:
        case K::StopService:
        case K::StartService:
            f.place = "service " + c.service;
            break;
        case K::OpenForChange:
            f.place = c.service.empty() ? KeyText(c.root, c.key) : "service " + c.service;
            break;
        case K::StartProgram:
            f.place = "program " + c.file;
            f.after = done ? "started" : "not started";
            break;
        case K::Wait: break;
    }
    if (ql::IsRegistryChange(c.kind) || ql::IsServiceChange(c.kind)) {
        f.hasStates = true;
        f.beforeState = prior;
        f.afterState = done ? StateAfter(c) : prior;
        f.after = StateText(f.afterState);
    }
    f.before = before;
    if (ql::IsRegistryChange(c.kind)) {
        const bool isValue = c.kind == K::SetValue || c.kind == K::DeleteValue;
        SetRegistryPlace(&f, c.root, c.key, isValue ? &c.value : nullptr);
    }
    f.service = c.service;
    return f;
}

}  // namespace qlcli
