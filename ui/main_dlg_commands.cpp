// The menu bar's and the tree popup's commands other than apply and the
// status check.
#include <string>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "platform/platform.h"
#include "platform/win32/system_libraries.h"
#include "res/resource.h"
#include "ui/about_dlg.h"
#include "ui/app_strings.h"
#include "ui/main_dlg.h"
#include "ui/time_server_dlg.h"
#include "win/owners.h"

namespace {

constexpr DWORD kResetItemWait = 1000;   // milliseconds before the refresh
const char kHelpFile[] = "Quietlynx.chm";
const char kMailSubject[] = "?Subject=Quietlynx3";

// The program runs elevated, and an elevated process sees the user's own
// classes key over the machine's: a handler looked up here for http:,
// mailto: or .chm would be the user's pick, run with our rights. So the
// system seam hands what we open to the desktop's own shell, which runs it
// as the signed-in user, or where there is none to reach, to the system's
// own program by its full path (platform/win32/shell_open.h).
std::intptr_t ShellOpen(const char* file) {
    return ql::System().ShellOpen(0, "open", file, nullptr, nullptr, ql::kSwShowNormal);
}

}  // namespace

void CMainDlg::OnResetAll() {
    const std::string question = win::LoadResString(IDS_RESET_CONFIRM);
    // Only OK resets everything: a box that could not be shown answers 0.
    if (ql::ShowMessage(question.c_str(), ql::kMbOkCancel) != ql::kIdOk) return;
    ResetAllTweaks();
}

void CMainDlg::ResetAllTweaks() {
    {
        win::CWaitCursor wait;
        for (TweakId id = 0; id < kTweakSlotCount; ++id) {
            // The policies of a later Windows are left alone where the tree
            // does not offer them.
            const TreeItemRow* row = FindTreeItem(id);
            const bool laterWindows = row && (row->presence == TreeItemPresence::Windows10 ||
                                              row->presence == TreeItemPresence::Windows11);
            if (laterWindows && !m_hTweakItem[id]) continue;
            m_engine.RestoreTweak(id);  // may tell of a missing Messenger
            wait.Restore();
        }
    }
    ql::ShowMessage(win::LoadResString(IDS_RESET_DONE).c_str(), ql::kMbOk);
    RefreshStatus();
    EnableApplyButton(true);
}

void CMainDlg::OnRecommended() {
    BuildTree();
    RefreshStatus();
}

void CMainDlg::OnUnlockExpert() {
    TweakId experts[kTweakSlotCount];
    const int expertCount = ExpertItemsInUnlockOrder(experts);
    for (int i = 0; i < expertCount; ++i) {
        HTREEITEM item = m_hTweakItem[experts[i]];
        if (!item) continue;
        const BOOL ticked = m_tree.IsItemChecked(item);
        m_tree.EnableCheckItem(item, TRUE);
        if (ticked) m_tree.SetItemChecked(item, FALSE);
    }
    m_bExpertUnlocked = true;
    RefreshStatus();
}

void CMainDlg::OnTreeItemMenu(int x, int y, HTREEITEM item) {
    POINT point = {x, y};
    ClientToScreen(&point);
    m_hMenuItem = item;
    if (HMENU popup = m_menuPopup.GetSubMenu(0)) {
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
    }
}

void CMainDlg::OnResetItem() {
    TweakId found = -1;
    for (TweakId id = 0; id < kTweakSlotCount; ++id) {
        if (m_hTweakItem[id] && m_hTweakItem[id] == m_hMenuItem) {
            found = id;
            break;
        }
    }
    // A deleted key (the Alexa entry) and a program's work (the removed
    // Messenger) cannot be brought back.
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(found);
    if (!entry || !ql::IsRestorable(*entry)) {
        ql::ShowMessage(win::LoadResString(IDS_CANNOT_RESET).c_str(), ql::kMbOk);
        return;
    }
    win::CWaitCursor wait;
    m_engine.RestoreTweak(found);  // may tell of a missing Messenger
    wait.Restore();
    ql::System().Sleep(kResetItemWait);  // give a restarted service its moment
    RefreshStatus();
}

void CMainDlg::OnOpenHelp() {
    // Our own file, from our own folder: a help file in the current directory
    // (a download folder, as often as not) is no business of ours. And a
    // compiled help file can run commands: opened with our rights, it must
    // sit where only administrators can have put or changed it.
    const std::string help = ql::ProgramFolderFile(kHelpFile);
    const std::string folder = help.substr(0, help.size() - (sizeof kHelpFile - 1));
    if (help.empty() || !ql::System().OnlyAdministratorsCanChange(folder.c_str()) ||
        !ql::System().OnlyAdministratorsCanChange(help.c_str()) || ShellOpen(help.c_str()) <= 32) {
        ql::System().MessageBeep(MB_OK);
        ql::ShowMessage(win::LoadResString(IDS_HELP_MISSING).c_str(), ql::kMbOk);
    }
}

void CMainDlg::OnHomepage() { ShellOpen(ql::HomepageUrl); }

void CMainDlg::OnMailAuthor() {
    const std::string address = std::string("mailto:") + ql::AuthorMailAddress + kMailSubject;
    ShellOpen(address.c_str());
}

void CMainDlg::OnAbout() {
    win::CModalDialog<CAboutDlg> about;
    about.DoModal();
}

void CMainDlg::OnTimeServer() {
    win::CModalDialog<CTimeServerDlg> timeServer;
    timeServer.DoModal();
    // Nothing written, nothing changed: the ticks the user has not applied
    // yet stay as they are.
    if (timeServer.WroteSomething()) MarkTimeItemsSwitchedOn();
}

void CMainDlg::MarkTimeItemsSwitchedOn() {
    // Choosing a server switches internet time and the time service back
    // on. A full refresh would tick both for switching off again, and would
    // take back every tick the user has not applied yet; only these two
    // items change, and where the switch did not take the tick stays.
    CServiceManager services;
    const TweakId* items = nullptr;
    const int count = TimeServerItems(&items);
    const RefreshPlan& plan = StatusRefreshPlan();
    for (int i = 0; i < count; ++i) {
        for (const RefreshStep* step = plan.steps; step != plan.steps + plan.count; ++step) {
            if (step->id == items[i]) MarkPresetOff(step->id, InEffect(*step, services));
        }
    }
}
