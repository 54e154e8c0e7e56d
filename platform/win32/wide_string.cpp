// The std::wstring forms of the UTF-8 conversions, for the companion. They
// sit in a file of their own so that quietlynx.exe, which never calls them,
// does not link the library's wide string instantiations (35 KB).
#include <string>

#include "platform/win32/registry_view.h"

namespace ql {

std::wstring WideFromUtf8(const std::string& utf8) {
    const std::vector<wchar_t> z = WideZ(utf8);
    return std::wstring(z.data(), z.size() - 1);
}

std::string Utf8FromWide(const std::wstring& wide) { return Utf8FromWide(wide.data(), wide.size()); }

}  // namespace ql
