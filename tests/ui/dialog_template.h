// Reads a dialog template (classic DIALOG or DIALOGEX) from the program's
// resources, so that tests can check sizes, styles, fonts, controls and
// their order exactly as the resource compiler laid them down.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qltest {

struct TemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;                 // -1 for the unnamed statics
    std::string className;      // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"
    std::string text;           // Windows-1252; empty when textOrdinal is set
    int textOrdinal = -1;       // an icon's resource id
};

struct DialogTemplate {
    bool extended = false;      // DIALOGEX
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string menu;           // empty, and menuOrdinal -1, when there is none
    int menuOrdinal = -1;
    int pointSize = 0;
    std::string fontName;
    std::vector<TemplateItem> items;
};

// Classic and extended (DIALOGEX) templates; false when the resource is
// missing or cannot be read.
bool LoadDialogTemplate(int id, DialogTemplate* out);

}  // namespace qltest
