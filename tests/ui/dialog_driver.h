// Small helpers that drive a real dialog the way a user would: click a
// button, pick a list entry, type into an edit, press Escape.
#pragma once
#include <windows.h>

#include <string>

namespace qltest {

std::string WindowText(HWND hwnd);
std::string ItemText(HWND dialog, int id);
// BM_CLICK on an enabled button (the button notifies its parent itself).
// Returns false, without clicking, when the button is missing or disabled.
bool Click(HWND dialog, int id);
// Selects a list entry and sends the notification the list would send.
void SelectEntry(HWND dialog, int comboId, int index);
// Types a text into an edit (the edit sends EN_CHANGE itself).
void TypeText(HWND dialog, int editId, const char* text);
// The Escape key as the dialog loop sees it: a WM_KEYDOWN through
// IsDialogMessage, aimed at the focused control or the dialog.
bool PressEscape(HWND dialog);
// Runs a modal dialog and presses Escape once it is up. Returns what the
// modal call returned, or 99 if Escape did not close it (the dialog is
// then ended so that the test cannot hang).
template <class Dialog>
INT_PTR RunModalAndEscape(Dialog& dlg);
// The thread timer that presses Escape in the next modal dialog.
void ArmEscapeTimer();
void DisarmEscapeTimer();

template <class Dialog>
INT_PTR RunModalAndEscape(Dialog& dlg) {
    ArmEscapeTimer();
    const INT_PTR r = dlg.DoModal();
    DisarmEscapeTimer();
    return r;
}

// The whole message queue handled, as a modeless dialog's owner would.
void PumpMessages();

}  // namespace qltest
