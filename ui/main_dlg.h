// The program's main window: the option tree with its status marks, the
// description pane below it, the apply and exit buttons, the menu bar and the
// tree's reset popup. Closing it ends the program.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "engine/tweak_engine.h"
#include "treeopts/tree_options_ctrl.h"
#include "treeopts/tree_options_owner.h"
#include "ui/description_ctrl.h"
#include "ui/option_tree_layout.h"
#include "win/controls.h"
#include "win/dialog.h"

class CMainDlg : public win::CDialog, public ITreeOptionsOwner {
public:
    explicit CMainDlg(HWND parent = nullptr);
    ~CMainDlg() override;

    // Empties the tree and fills it in its recommended state; selects
    // nothing, marks nothing, leaves the apply button alone.
    void BuildTree();
    // Marks every item by the system's current state.
    void RefreshStatus();

    // ITreeOptionsOwner
    void EnableApplyButton(bool enable) override;
    void OnTreeItemMenu(int x, int y, HTREEITEM item) override;
    void OnTreeItemHover(HTREEITEM item) override;
    void OnTreeItemSelected(HTREEITEM item) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    bool OnPaint();
    HICON OnQueryDragIcon() const { return m_hIcon; }
    void OnSize(WPARAM type, LPARAM size);
    void OnGetMinMaxInfo(MINMAXINFO* info) const;
    // The pane's text for a tree item, empty for no item or an unknown one.
    void ShowItemDescription(HTREEITEM item);
    void WarnIfNotWindowsXP();

    // Status refresh and apply.
    void OnApply();
    void OnCheckStatus();
    void MarkPresetOn(TweakId id, bool inEffect);
    void MarkPresetOff(TweakId id, bool inEffect);
    void ShowInEffect(HTREEITEM item);

    // Menu and popup commands.
    void OnResetAll();
    void ResetAllTweaks();
    void OnRecommended();
    void OnUnlockExpert();
    void OnResetItem();
    void OnOpenHelp();
    void OnHomepage();
    void OnMailAuthor();
    void OnAbout();
    void OnTimeServer();
    // After a time server choice was written: the time items show what the
    // user has just chosen, not ticked for switching off again.
    void MarkTimeItemsSwitchedOn();

    win::CMenu m_menuMain;
    win::CMenu m_menuPopup;
    CTreeOptionsCtrl m_tree;
    win::CButton m_btnExit;
    win::CButton m_btnApply;
    HTREEITEM m_hTweakItem[kTweakSlotCount];
    HTREEITEM m_hCategory[kCategoryCount];
    HTREEITEM m_hMenuItem;
    // The expert items were unlocked since the tree was last built; their
    // green tick hides whether they are locked.
    bool m_bExpertUnlocked;
    CDescriptionCtrl m_description;
    CTweakEngine m_engine;
    HICON m_hIcon;
    // The frame's size as the template made it; it is never made smaller.
    SIZE m_minTrackSize;
};
