#include "ui/description_ctrl.h"

#include <cstring>
#include <string>

#include "res/resource.h"
#include "ui/option_tree_layout.h"

static_assert(CDescriptionCtrl::kStyle == 0x50A00004, "the pane's style");
static_assert(sizeof(CHARFORMATA) == 60, "the character format record the pane sets");

namespace {
constexpr char kRichEditClass[] = "RichEdit20A";
constexpr LONG kTextHeightTwips = 180;  // 9 points
constexpr char kFaceName[] = "Arial";
constexpr DWORD kFormatMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_FACE | CFM_COLOR | CFM_SIZE;
static_assert(kFormatMask == 0xE0000007, "bold, italic, underline, face, colour and size");
}  // namespace

bool CDescriptionCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
    return CreateEx(0, kRichEditClass, "", style, rect, parent, id);
}

BOOL CDescriptionCtrl::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style = kStyle;
    return TRUE;
}

LRESULT CDescriptionCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
    return CRichEditCtrl::WindowProc(message, wParam, lParam);
}

int CDescriptionCtrl::OnCreate(CREATESTRUCTA*) {
    if (Default() == -1) return -1;
    SetBackgroundColor(FALSE, kBackground);

    CHARFORMATA format;
    std::memset(&format, 0, sizeof format);
    format.cbSize = sizeof format;
    format.dwMask = kFormatMask;
    format.dwEffects = 0;  // not bold, italic or underlined, and no automatic colour
    format.yHeight = kTextHeightTwips;
    format.yOffset = 0;
    format.crTextColor = RGB(0, 0, 0);
    format.bCharSet = 0;
    format.bPitchAndFamily = 0;
    std::strcpy(format.szFaceName, kFaceName);
    SetDefaultCharFormat(format);
    return 0;
}

void CDescriptionCtrl::ShowDescription(int index, bool category) {
    std::string text;
    if (category && index >= 0 && index < kCategoryCount) {
        text = win::LoadResString(static_cast<UINT>(IDS_CATEGORY_DESCRIPTION_BASE + index));
    } else if (!category && index >= 0 && index < kTweakSlotCount) {
        text = win::LoadResString(static_cast<UINT>(IDS_DESCRIPTION_BASE + index));
    }
    SetWindowText(text.c_str());
}
