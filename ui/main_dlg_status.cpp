// The bridge between the engine and the tree's marks: the status refresh,
// applying the ticked items, the status check and the apply button.
#include <cstdint>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "ui/main_dlg.h"
#include "ui/status_info_dlg.h"
#include "win/owners.h"

namespace {

const TweakId kPresetOnFirst[] = {1, 2, 3, 4, 5};
const TweakId kAlexa = 0;
const TweakId kPresetOnSecond[] = {6, 19, 7, 21};
// In the order they are asked; their names and whether they are expert
// items come from the catalog and the tree.
const TweakId kServiceItems[] = {9, 10, 11, 12};

const TweakId kIntegratedAuthentication = 8;
const TweakId kMessengerNoStart = 14;
const TweakId kMessengerRemove = 15;
const TweakId kSupportAccount = 16;

}  // namespace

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

void CMainDlg::RefreshStatus() {
    win::CWaitCursor wait;

    for (TweakId id : kPresetOnFirst) {
        if (m_hTweakItem[id]) MarkPresetOn(id, m_engine.QueryTweak(id));
    }

    // An expert item is only ticked for applying once it has been unlocked;
    // its state before the query decides that. A green tick whose tweak was
    // undone goes back to what the item is without it.
    auto markExpert = [this](TweakId id, auto&& inEffect) {
        HTREEITEM item = m_hTweakItem[id];
        if (!item) return;
        BOOL enabled = FALSE;
        m_tree.IsCheckItemEnabled(item, enabled);
        int image = -1, selected = -1;
        m_tree.GetItemImage(item, image, selected);
        if (inEffect()) {
            ShowInEffect(item);
        } else if (enabled || (image == CheckOnDisabled && m_bExpertUnlocked)) {
            m_tree.SetItemImage(item, CheckMarked, CheckMarked);
        } else if (image == CheckOnDisabled) {
            m_tree.SetItemImage(item, CheckOffDisabled, CheckOffDisabled);
        }
    };
    markExpert(kAlexa, [this] { return m_engine.QueryTweak(kAlexa); });

    for (TweakId id : kPresetOnSecond) {
        if (m_hTweakItem[id]) MarkPresetOn(id, m_engine.QueryTweak(id));
    }
    // The unticked check boxes of the tree, in its order; the support
    // account's item has its own rule below, and the Office item is only
    // asked while Office XP is there.
    for (const TreeCategoryRow* category = TreeCategories();
         category != TreeCategories() + kCategoryCount; ++category) {
        for (std::size_t i = 0; i < category->itemCount; ++i) {
            const TreeItemRow& row = category->items[i];
            if (row.kind != TreeItemKind::Check || row.initiallyOn ||
                row.presence == TreeItemPresence::SupportAccount) {
                continue;
            }
            if (row.presence == TreeItemPresence::OfficeXp && !m_engine.IsOfficeXpInstalled()) {
                continue;
            }
            if (m_hTweakItem[row.id]) MarkPresetOff(row.id, m_engine.QueryTweak(row.id));
        }
    }

    {
        CServiceManager services;
        for (TweakId id : kServiceItems) {
            const char* name = ql::FindServiceTweak(id)->name;
            auto disabled = [&services, name] {
                return services.GetStartType(name) == StartType::Disabled;
            };
            if (FindTreeItem(id)->kind == TreeItemKind::Expert) {
                markExpert(id, disabled);
            } else if (m_hTweakItem[id]) {
                MarkPresetOn(id, disabled());
            }
        }
    }

    if (m_hTweakItem[kIntegratedAuthentication]) {
        MarkPresetOn(kIntegratedAuthentication, m_engine.QueryTweak(kIntegratedAuthentication));
    }

    // Messenger: a choice already in effect gets the green tick and "Keine
    // Aktion" is switched on; "Keine Aktion" itself is never asked.
    HTREEITEM messengerGroup = m_hCategory[kMessengerCategory];
    if (HTREEITEM noStart = m_hTweakItem[kMessengerNoStart]) {
        if (m_engine.QueryTweak(kMessengerNoStart)) {
            m_tree.SelectRadioItemAt(messengerGroup, 0);
            m_tree.EnableRadioItem(noStart, FALSE);
        } else {
            m_tree.EnableRadioItem(noStart, TRUE);
        }
    }
    if (HTREEITEM remove = m_hTweakItem[kMessengerRemove]) {
        if (m_engine.QueryTweak(kMessengerRemove)) {
            m_tree.SelectRadioItemAt(messengerGroup, 0);
            m_tree.EnableRadioItem(remove, FALSE);
        } else {
            // Messenger is back: a green tick turns into a choice again.
            m_tree.EnableRadioItem(remove, TRUE);
        }
    }

    // The support account's item goes once the account is gone; it is never
    // marked otherwise.
    if (HTREEITEM support = m_hTweakItem[kSupportAccount]) {
        if (!m_engine.SupportAccountExists() || m_engine.GetWindowsEdition() == 1) {
            m_tree.DeleteItem(support);
            m_hTweakItem[kSupportAccount] = nullptr;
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

void CMainDlg::EnableApplyButton(bool enable) { m_btnApply.EnableWindow(enable ? TRUE : FALSE); }
