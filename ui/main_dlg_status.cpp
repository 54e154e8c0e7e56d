// The bridge between the engine and the tree's marks: the status refresh,
// applying the ticked items, the status check and the apply button.
#include <cstdint>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "ui/main_dlg.h"
#include "ui/status_info_dlg.h"
#include "win/owners.h"

void CMainDlg::ShowInEffect(HTREEITEM item) {
    // An item that already shows the tick would pass through the plain tick
    // and back; each image change costs the tree a scroll-bar update, and a
    // refresh on a tweaked system has twenty such items. The end state is the
    // same either way.
    int image = -1, selected = -1;
    if (m_tree.GetItemImage(item, image, selected) && image == CheckOnDisabled &&
        selected == CheckOnDisabled) {
        return;
    }
    m_tree.SetItemChecked(item, TRUE);
    m_tree.EnableCheckItem(item, FALSE);
}

void CMainDlg::MarkPresetOn(TweakId id, bool inEffect) {
    HTREEITEM item = m_hTweakItem[id];
    if (!item) return;
    if (inEffect) {
        ShowInEffect(item);
    } else {
        m_tree.SetItemImage(item, CheckMarked, CheckMarked);
    }
}

void CMainDlg::MarkPresetOff(TweakId id, bool inEffect) {
    HTREEITEM item = m_hTweakItem[id];
    if (!item) return;
    if (inEffect) {
        ShowInEffect(item);
    } else {
        m_tree.SetItemChecked(item, FALSE);
    }
}

bool CMainDlg::InEffect(const RefreshStep& step, CServiceManager& services) {
    if (step.ask == RefreshAsk::ServiceStartType) {
        return services.GetStartType(ql::FindServiceTweak(step.id)->name) == StartType::Disabled;
    }
    return m_engine.QueryTweak(step.id);
}

void CMainDlg::RefreshStatus() {
    win::CWaitCursor wait;
    CServiceManager services;
    const RefreshPlan& plan = StatusRefreshPlan();
    for (const RefreshStep* step = plan.steps; step != plan.steps + plan.count; ++step) {
        if (step->onlyWithOfficeXp && !m_engine.IsOfficeXpInstalled()) continue;
        HTREEITEM item = m_hTweakItem[step->id];
        if (!item) continue;
        switch (step->rule) {
            case RefreshRule::PresetOn:
                MarkPresetOn(step->id, InEffect(*step, services));
                break;
            case RefreshRule::PresetOff:
                MarkPresetOff(step->id, InEffect(*step, services));
                break;
            case RefreshRule::Expert: {
                // An expert item is only ticked for applying once it has been
                // unlocked; its state before the query decides that. A green
                // tick whose tweak was undone goes back to what the item is
                // without it.
                BOOL enabled = FALSE;
                m_tree.IsCheckItemEnabled(item, enabled);
                int image = -1, selected = -1;
                m_tree.GetItemImage(item, image, selected);
                if (InEffect(*step, services)) {
                    ShowInEffect(item);
                } else if (enabled || (image == CheckOnDisabled && m_bExpertUnlocked)) {
                    m_tree.SetItemImage(item, CheckMarked, CheckMarked);
                } else if (image == CheckOnDisabled) {
                    m_tree.SetItemImage(item, CheckOffDisabled, CheckOffDisabled);
                }
                break;
            }
            case RefreshRule::Choice:
                // A choice already in effect gets the green tick and the
                // group's first item ("Keine Aktion") is switched on; one that
                // is no longer in effect is a choice again.
                if (InEffect(*step, services)) {
                    m_tree.SelectRadioItemAt(m_hCategory[step->category], 0);
                    m_tree.EnableRadioItem(item, FALSE);
                } else {
                    m_tree.EnableRadioItem(item, TRUE);
                }
                break;
            case RefreshRule::GoneWithAccount:
                // Never marked: the item goes once the account is gone.
                if (!m_engine.SupportAccountExists() || m_engine.GetWindowsEdition() == 1) {
                    m_tree.DeleteItem(item);
                    m_hTweakItem[step->id] = nullptr;
                }
                break;
        }
    }
}

void CMainDlg::OnApply() {
    {
        win::CWaitCursor wait;
        for (TweakId id = 0; id < kTweakSlotCount; ++id) {
            HTREEITEM item = m_hTweakItem[id];
            if (item && m_tree.IsItemOn(item)) m_engine.ApplyTweak(id);
        }
        RefreshStatus();
    }
    EnableApplyButton(false);
}

void CMainDlg::OnCheckStatus() {
    win::CModalDialog<CStatusInfoDlg> notice;
    notice.DoModal();
    RefreshStatus();
}

void CMainDlg::EnableApplyButton(bool enable) {
    // Disabling the button that has the focus leaves the keyboard on no
    // control, Tab and the arrow keys dead: the focus moves on first.
    if (!enable && ::GetFocus() == m_btnApply.m_hWnd) SendMessage(WM_NEXTDLGCTL, 0, FALSE);
    m_btnApply.EnableWindow(enable ? TRUE : FALSE);
}
