// The three secondary dialog templates as the resource compiler laid them
// down: frame, size, font, caption, and every control in tab order with its
// kind, text or icon, position and style.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/ui/dialog_template.h"

namespace {

using qltest::DialogTemplate;
using qltest::LoadDialogTemplate;

struct Expected {
    int id;
    const char* className;
    const char* text;  // null for an icon
    int icon;
    short x, y, cx, cy;
    DWORD styleBits;   // bits that must be set
    DWORD styleMask;   // bits compared against styleBits (0: only "set")
};

constexpr DWORD kAll = 0;

void ExpectItems(const DialogTemplate& t, const std::vector<Expected>& want) {
    ASSERT_EQ(t.items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("control #" + std::to_string(i));
        const auto& got = t.items[i];
        const auto& w = want[i];
        EXPECT_EQ(got.id, w.id);
        EXPECT_EQ(got.className, w.className);
        if (w.text) {
            EXPECT_EQ(got.text, w.text);
            EXPECT_EQ(got.textOrdinal, -1);
        } else {
            EXPECT_EQ(got.textOrdinal, w.icon);
        }
        EXPECT_EQ(got.x, w.x);
        EXPECT_EQ(got.y, w.y);
        EXPECT_EQ(got.cx, w.cx);
        EXPECT_EQ(got.cy, w.cy);
        const DWORD mask = w.styleMask ? w.styleMask : w.styleBits;
        EXPECT_EQ(got.style & mask, w.styleBits) << std::hex << got.style;
        EXPECT_TRUE(got.style & WS_VISIBLE);
        EXPECT_TRUE(got.style & WS_CHILD);
    }
}

constexpr DWORD kButtonKind = 0x0F;  // BS_TYPEMASK
constexpr DWORD kStaticKind = SS_TYPEMASK;
constexpr DWORD kComboKind = 0x03;

TEST(SecondaryTemplates, TimeServerDialog) {
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(IDD_TIME_SERVER, &t));
    EXPECT_EQ(t.caption, "TimeServer festlegen");
    EXPECT_EQ(t.cx, 153);
    EXPECT_EQ(t.cy, 135);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.fontName, "MS Sans Serif");
    const DWORD frame = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    EXPECT_EQ(t.style & frame, frame) << std::hex << t.style;
    ExpectItems(t, {
        {IDOK, "Button", "OK", 0, 7, 115, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, kButtonKind | WS_TABSTOP},
        {IDCANCEL, "Button", "Abbrechen", 0, 98, 115, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, kButtonKind | WS_TABSTOP},
        {IDC_SERVER_LIST, "ComboBox", "", 0, 14, 20, 126, 30, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
         kComboKind | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
        {-1, "Button", "TimeServer hinzuf\xFCgen", 0, 7, 56, 140, 52, BS_GROUPBOX | BS_CENTER,
         kButtonKind | BS_CENTER},
        {IDC_SERVER_ADDRESS, "Edit", "", 0, 14, 73, 126, 14, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, kAll},
        {-1, "Static", "Adresse:", 0, 55, 65, 30, 8, SS_LEFT, kStaticKind},
        {-1, "Button", "Verf\xFCgbare TimeServer", 0, 7, 7, 140, 47, BS_GROUPBOX | BS_CENTER,
         kButtonKind | BS_CENTER},
        {IDC_APPLY_SERVER, "Button", "\xDC" "bernehmen", 0, 50, 36, 50, 14, BS_PUSHBUTTON, kButtonKind},
        {IDC_ADD_SERVER, "Button", "Hinzuf\xFCgen", 0, 50, 91, 50, 14, BS_PUSHBUTTON, kButtonKind},
    });
}

TEST(SecondaryTemplates, StatusLegendDialog) {
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(IDD_STATUS_INFO, &t));
    EXPECT_EQ(t.caption, "Spezial");
    EXPECT_EQ(t.cx, 268);
    EXPECT_EQ(t.cy, 79);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.fontName, "MS Sans Serif");
    const DWORD frame = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    EXPECT_EQ(t.style & frame, frame) << std::hex << t.style;
    ExpectItems(t, {
        {IDOK, "Button", "OK", 0, 211, 57, 50, 14, BS_DEFPUSHBUTTON, kButtonKind},
        {IDC_STATUS_HEADLINE, "Static", "Static", 0, 7, 7, 254, 16, SS_LEFT, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_TICK, 10, 29, 20, 20, SS_ICON, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_EXCLAIM, 6, 52, 20, 20, SS_ICON, kStaticKind},
        {IDC_STATUS_TICK_TEXT, "Static", "Static", 0, 32, 30, 229, 19, SS_LEFT, kStaticKind},
        {IDC_STATUS_EXCLAIM_TEXT, "Static", "Static", 0, 32, 51, 177, 22, SS_LEFT, kStaticKind},
    });
}

TEST(SecondaryTemplates, AboutDialog) {
    DialogTemplate t;
    ASSERT_TRUE(LoadDialogTemplate(IDD_ABOUT, &t));
    EXPECT_EQ(t.caption, "");
    EXPECT_EQ(t.cx, 320);
    EXPECT_EQ(t.cy, 217);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.fontName, "MS Sans Serif");
    const DWORD frame = DS_MODALFRAME | DS_CENTER | WS_POPUP;
    EXPECT_EQ(t.style & frame, frame) << std::hex << t.style;
    // No title bar and no system menu.
    EXPECT_EQ(t.style & (WS_CAPTION | WS_SYSMENU), 0u) << std::hex << t.style;
    ExpectItems(t, {
        {IDOK, "Button", "OK", 0, 269, 203, 50, 14, BS_DEFPUSHBUTTON, kButtonKind},
        {IDC_ABOUT_TEXT, "Static", "", 0, 7, 7, 306, 116, SS_LEFT, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_CHECKED, 7, 137, 20, 20, SS_ICON, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_UNCHECKED, 7, 163, 20, 20, SS_ICON, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_EXCLAIM, 151, 137, 20, 20, SS_ICON, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_TICK, 153, 163, 20, 20, SS_ICON, kStaticKind},
        {-1, "Static", "Bedeutet: Funktion ist gew\xE4hlt, und\nwird Deaktiviert.", 0, 31, 140, 127, 16,
         SS_LEFT, kStaticKind},
        {-1, "Static", "Bedeutet: Funktion ist nicht gew\xE4hlt, und wird gelassen wie sie ist.", 0, 32,
         165, 117, 16, SS_LEFT, kStaticKind},
        {-1, "Static",
         "Bedeutet: Funktion ist bereits Deaktiviert und braucht nicht mehr deaktiviert werden.", 0,
         175, 165, 138, 16, SS_LEFT, kStaticKind},
        {-1, "Static", "Bedeutet: Funktion ist aktiv, und wird Deaktiviert, kann aber abgew\xE4hllt werden.",
         0, 174, 139, 139, 16, SS_LEFT, kStaticKind},
        {-1, "Static", nullptr, IDI_MARK_NOENTRY, 7, 188, 20, 20, SS_ICON, kStaticKind},
        {-1, "Static",
         "Bedeutet: Funktion zu Deaktivieren ist nur f\xFCr Experten empfohlen und muss \xFC"
         "ber's Men\xFC freigeschaltet werden.",
         0, 31, 191, 178, 16, SS_LEFT, kStaticKind},
    });
}

}  // namespace
