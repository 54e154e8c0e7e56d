#include "tests/ui/dialog_driver.h"

#include <vector>

namespace qltest {

namespace {
UINT_PTR g_timer = 0;
int g_ticks = 0;

BOOL CALLBACK TakeVisibleDialog(HWND h, LPARAM lp) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (std::string(cls) == "#32770" && IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(lp) = h;
        return FALSE;
    }
    return TRUE;
}

// The modal dialog: a visible top-level window of the dialog class that
// belongs to this thread.
HWND FindOwnDialog() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &TakeVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

void CALLBACK EscapeTimer(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = FindOwnDialog();
    if (!dialog) return;
    if (++g_ticks > 20) {
        EndDialog(dialog, 99);
        return;
    }
    HWND target = GetFocus();
    if (!target || (target != dialog && !IsChild(dialog, target))) target = dialog;
    // Posted, so that the modal loop's own IsDialogMessage sees it.
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
}
}  // namespace

std::string WindowText(HWND hwnd) {
    const int len = GetWindowTextLengthA(hwnd);
    std::vector<char> buf(static_cast<size_t>(len) + 2, 0);
    GetWindowTextA(hwnd, buf.data(), len + 1);
    return std::string(buf.data());
}

std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

bool Click(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    if (!button || !IsWindowEnabled(button)) return false;
    SendMessageA(button, BM_CLICK, 0, 0);
    return true;
}

void SelectEntry(HWND dialog, int comboId, int index) {
    HWND combo = GetDlgItem(dialog, comboId);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

void TypeText(HWND dialog, int editId, const char* text) {
    SetWindowTextA(GetDlgItem(dialog, editId), text);
}

bool PressEscape(HWND dialog) {
    HWND target = GetFocus();
    if (!target || (target != dialog && !IsChild(dialog, target))) target = dialog;
    MSG msg = {};
    msg.hwnd = target;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    msg.lParam = 0x00010001;
    return IsDialogMessageA(dialog, &msg) != FALSE;
}

void ArmEscapeTimer() {
    g_ticks = 0;
    g_timer = SetTimer(nullptr, 0, 50, &EscapeTimer);
}

void DisarmEscapeTimer() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace qltest
