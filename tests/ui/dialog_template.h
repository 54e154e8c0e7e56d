// Reads a dialog template (the classic DIALOG layout) from the program's
// resources, so that tests can check sizes, styles, fonts, controls and
// their order exactly as the resource compiler laid them down.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qltest {

struct TemplateItem {
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;                 // -1 for the unnamed statics
    std::string className;      // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"
    std::string text;           // Windows-1252; empty when textOrdinal is set
    int textOrdinal = -1;       // an icon's resource id
};

struct DialogTemplate {
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    int pointSize = 0;
    std::string fontName;
    std::vector<TemplateItem> items;
};

// False when the resource is missing or is not a classic template.
bool LoadDialogTemplate(int id, DialogTemplate* out);

}  // namespace qltest
