#include "win/owners.h"

#include "platform/win32/system_libraries.h"
#include "win/res_string.h"

namespace win {

bool CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
    DeleteImageList();
    m_hImageList = ql::ImageListLoadBitmap(ModuleInstance(), bitmapId, cx, grow, mask);
    return m_hImageList != nullptr;
}

int CImageList::GetImageCount() const {
    return m_hImageList ? ql::ImageListGetImageCount(m_hImageList) : 0;
}

void CImageList::DeleteImageList() {
    if (m_hImageList) ql::ImageListDestroy(m_hImageList);
    m_hImageList = nullptr;
}

bool CMenu::LoadMenu(UINT id) {
    DestroyMenu();
    m_hMenu = ::LoadMenuA(ModuleInstance(), MAKEINTRESOURCEA(id));
    return m_hMenu != nullptr;
}

void CMenu::DestroyMenu() {
    if (m_hMenu) ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
}

}  // namespace win
