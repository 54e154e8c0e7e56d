#include "cli/run/catalog_texts.h"

#include "engine/catalog.h"
#include "cli/formats/reg_text.h"

namespace qlcli {

namespace {

bool Touches(const ql::ChangeRecord& record, int tag, ql::RegKey root, const char* key) {
    for (const ql::RecordedChange& c : record.changes) {
        const bool place = ql::PlainRoot(c.root) == root && SameName(c.key, key);
        if (c.tag == tag && ql::IsRegistryChange(c.kind) && place) return true;
    }
    return false;
}

}  // namespace

std::string TweakLabel(TweakId id, const LabelFn& labels) {
    const ql::CatalogEntry* e = ql::FindCatalogEntry(id);
    if (!e || e->labelString == 0 || !labels) return std::string();
    return labels(e->labelString);
}

std::string SkipReason(TweakId id) {
    // The policies of Windows 10 and 11 are the companion's: the program's
    // command line keeps to the numbers of Windows XP.
    const ql::CatalogEntry* entry = id < 0 ? nullptr : ql::FindCatalogEntry(id);
    const bool companionOnly = entry && ql::WindowsReleaseNeeded(entry->needs) != 0;
    if (!companionOnly && (id < 0 || !ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id)))) {
        return "not accepted on the command line: skipped";
    }
    if (!ql::FindCatalogEntry(id)) return "not in the catalog: nothing to do";
    return std::string();
}

std::vector<std::string> MachineNotes(TweakId id, const ql::ChangeRecord& record, int tag) {
    namespace cat = ql::catalog;
    std::vector<std::string> notes;
    if (Touches(record, tag, ql::kCurrentUser, cat::kPschedKeyLocal)) {
        notes.push_back(std::string("the status query also counts [") + cat::kPschedValue + "] = 0 under " +
                        KeyText(ql::kCurrentUser, cat::kPschedKeyLokal) +
                        " (LokalMachine, with a k) as in effect; apply writes the LocalMachine key only, and so "
                        "does this file: a value under the other spelling stays as it is");
    }
    if (Touches(record, tag, ql::kCurrentUser, cat::kOfficeKeyUser)) {
        const ql::RegKey office32 = ql::InView(ql::kLocalMachine, ql::RegView::Bits32);
        notes.push_back(std::string("the values are read by Office XP; apply writes them whether or not Office XP is "
                                    "installed, and so does this file (the status counts them only where ") +
                        KeyText(ql::kLocalMachine, cat::kOfficeInstallKey) + " [" + cat::kOfficeInstallValue +
                        "] shows an installed Office XP; on 64-bit Windows, where 32-bit Office XP keeps it, "
                        "that is " + KeyText(office32, cat::kOfficeInstallKey) +
                        ")");
    }
    const std::string edition = EditionNote(id);
    if (!edition.empty()) notes.push_back(edition);
    return notes;
}

std::string EditionNote(TweakId id) {
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
    if (!entry || entry->needs != ql::Needs::Professional) return std::string();
    return std::string("apply deletes the account ") + ql::catalog::kSupportAccount +
           " on Windows XP Professional only, and only where it exists, by starting a program: no registry or "
           "policy file can carry that step";
}

TweakTexts CatalogTexts(const LabelFn& labels) {
    TweakTexts texts;
    texts.label = [labels](TweakId id) { return TweakLabel(id, labels); };
    texts.skip = SkipReason;
    texts.notes = MachineNotes;
    return texts;
}

}  // namespace qlcli
