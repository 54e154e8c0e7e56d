// Dialog template 202 of the main window as the resource compiler laid it
// down: frame, extended style, size, font, the empty title, no menu, and the
// three controls in tab order with their texts, positions and styles.
#include <gtest/gtest.h>

#include "res/resource.h"
#include "tests/ui/dialog_template.h"

namespace {

TEST(MainTemplate, FrameSizeFontAndNoMenu) {
    qltest::DialogTemplate t;
    ASSERT_TRUE(qltest::LoadDialogTemplate(IDD_MAIN, &t));
    EXPECT_EQ(t.cx, 286);
    EXPECT_EQ(t.cy, 249);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.fontName, "MS Sans Serif");
    EXPECT_EQ(t.caption, "");
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.menuOrdinal, -1);
    const DWORD frame =
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CENTER;
    EXPECT_EQ(t.style & frame, frame) << std::hex << t.style;
    EXPECT_EQ(t.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << std::hex << t.style;
    EXPECT_NE(t.exStyle & WS_EX_APPWINDOW, 0u) << std::hex << t.exStyle;
}

TEST(MainTemplate, ControlsInTabOrder) {
    qltest::DialogTemplate t;
    ASSERT_TRUE(qltest::LoadDialogTemplate(IDD_MAIN, &t));
    struct Expected {
        int id;
        const char* className;
        const char* text;
        short x, y, cx, cy;
    };
    const Expected want[] = {
        {IDCANCEL, "Button", "&Beenden", 224, 217, 50, 14},
        {IDC_APPLY, "Button", "&Einstellungen \xDC" "bernehmen", 14, 217, 91, 14},
        {IDC_OPTION_TREE, "SysTreeView32", "Tree1", 14, 0, 259, 203},
    };
    ASSERT_EQ(t.items.size(), 3u);
    for (size_t i = 0; i < t.items.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        const qltest::TemplateItem& got = t.items[i];
        EXPECT_EQ(got.id, want[i].id);
        EXPECT_EQ(lstrcmpiA(got.className.c_str(), want[i].className), 0) << got.className;
        EXPECT_EQ(got.text, want[i].text);
        EXPECT_EQ(got.x, want[i].x);
        EXPECT_EQ(got.y, want[i].y);
        EXPECT_EQ(got.cx, want[i].cx);
        EXPECT_EQ(got.cy, want[i].cy);
        const DWORD always = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        EXPECT_EQ(got.style & always, always) << std::hex << got.style;
    }
    // Plain push buttons (the apply button is not the default one).
    EXPECT_EQ(t.items[0].style & 0x0F, static_cast<DWORD>(BS_PUSHBUTTON));
    EXPECT_EQ(t.items[1].style & 0x0F, static_cast<DWORD>(BS_PUSHBUTTON));
    // The tree: a border and no tree-view styles of its own.
    EXPECT_NE(t.items[2].style & WS_BORDER, 0u);
    EXPECT_EQ(t.items[2].style & 0xFFFF, 0u) << std::hex << t.items[2].style;
}

}  // namespace
