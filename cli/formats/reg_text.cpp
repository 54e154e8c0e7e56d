#include "cli/formats/reg_text.h"

#include <cstdio>

#include "cli/formats/text.h"
#include "base/wow64_keys.h"

namespace qlcli {

namespace {

struct RootRow {
    ql::RegKey root;
    const char* name;
};
const RootRow kRoots[] = {
    {ql::kClassesRoot, "HKEY_CLASSES_ROOT"},
    {ql::kCurrentUser, "HKEY_CURRENT_USER"},
    {ql::kLocalMachine, "HKEY_LOCAL_MACHINE"},
    {ql::kUsers, "HKEY_USERS"},
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const char* RootName(ql::RegKey root) {
    if (!ql::IsRoot(root)) return "";
    for (const RootRow& r : kRoots) {
        if (r.root == ql::PlainRoot(root)) return r.name;
    }
    return "";
}

bool RootFromName(const std::string& name, ql::RegKey* root) {
    for (const RootRow& r : kRoots) {
        if (name == r.name) {
            *root = r.root;
            return true;
        }
    }
    return false;
}

std::string ShownPath(ql::RegKey root, const std::string& path) {
    return ql::ViewOf(root) == ql::RegView::Bits32 ? ql::Wow64Path32(root, path) : path;
}

std::string KeyText(ql::RegKey root, const std::string& path) {
    std::string text = RootName(root);
    if (!path.empty()) text += "\\" + ShownPath(root, path);
    return text;
}

std::string TypeName(std::uint32_t type) {
    switch (type) {
        case 0: return "REG_NONE";
        case 1: return "REG_SZ";
        case 2: return "REG_EXPAND_SZ";
        case 3: return "REG_BINARY";
        case 4: return "REG_DWORD";
        case 5: return "REG_DWORD_BIG_ENDIAN";
        case 6: return "REG_LINK";
        case 7: return "REG_MULTI_SZ";
        case 11: return "REG_QWORD";
        default: return "type " + std::to_string(type);
    }
}

std::string Hex(const Bytes& data) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (std::uint8_t b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool ParseHex(const std::string& text, Bytes* out) {
    if (text.size() % 2 != 0) return false;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]);
        const int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    *out = std::move(bytes);
    return true;
}

bool CleanText(const Bytes& data, std::string* text) {
    if (data.empty() || data.back() != 0) return false;
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0) return false;
    }
    if (text) text->assign(data.begin(), data.end() - 1);
    return true;
}

std::uint32_t Dword(const Bytes& d) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && i < d.size(); ++i) v |= static_cast<std::uint32_t>(d[i]) << (8 * i);
    return v;
}

Bytes DwordBytes(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::string ValueText(std::uint32_t type, const Bytes& data, std::size_t maxBytes) {
    std::string text;
    if (type == ql::kRegDword && data.size() == 4) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "REG_DWORD 0x%08lx (%lu)", static_cast<unsigned long>(Dword(data)),
                      static_cast<unsigned long>(Dword(data)));
        return buf;
    }
    if (type == ql::kRegSz && CleanText(data, &text) && (maxBytes == 0 || text.size() <= maxBytes)) {
        std::string quoted = "REG_SZ \"";
        for (char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        return SystemText(quoted) + "\"";
    }
    std::string out = TypeName(type) + " ";
    if (data.empty()) return out + "(no data)";
    if (maxBytes > 0 && data.size() > maxBytes) {
        return out + Hex(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(maxBytes))) +
               "... (" + std::to_string(data.size()) + " bytes)";
    }
    return out + Hex(data);
}

std::string StartTypeText(std::uint32_t t) {
    const char* what = "unknown";
    switch (t) {
        case 0: what = "boot"; break;
        case 1: what = "system"; break;
        case 2: what = "automatic"; break;
        case 3: what = "on demand"; break;
        case 4: what = "disabled"; break;
        case 5: what = "unreadable"; break;
        default: break;
    }
    return std::to_string(t) + " (" + what + ")";
}

std::string ResultText(long code) {
    const char* what = "error";
    switch (code) {
        case ql::kErrorSuccess: what = "ok"; break;
        case ql::kErrorFileNotFound: what = "not found"; break;
        case ql::kErrorPathNotFound: what = "path not found"; break;
        case ql::kErrorAccessDenied: what = "access denied"; break;
        case ql::kErrorInvalidHandle: what = "invalid handle"; break;
        case ql::kErrorInvalidParameter: what = "invalid parameter"; break;
        case ql::kErrorBrokenPipe: what = "broken pipe"; break;
        case ql::kErrorDiskFull: what = "disk full"; break;
        case ql::kErrorInsufficientBuffer: what = "buffer too small"; break;
        case ql::kErrorNoData: what = "pipe closing"; break;
        case ql::kErrorMoreData: what = "more data"; break;
        case ql::kErrorDependentServicesRunning: what = "dependent services running"; break;
        case ql::kErrorInvalidServiceControl: what = "control not accepted"; break;
        case ql::kErrorServiceRequestTimeout: what = "service did not respond"; break;
        case ql::kErrorServiceAlreadyRunning: what = "service already running"; break;
        case ql::kErrorServiceDisabled: what = "service disabled"; break;
        case ql::kErrorServiceDoesNotExist: what = "service not installed"; break;
        case ql::kErrorServiceCannotAcceptControl: what = "service cannot accept control"; break;
        case ql::kErrorServiceNotActive: what = "service not running"; break;
        case ql::kErrorServiceMarkedForDelete: what = "service marked for deletion"; break;
        default: break;
    }
    return std::to_string(code) + " (" + what + ")";
}

}  // namespace qlcli
