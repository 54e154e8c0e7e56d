#include "tests/ui/dialog_template.h"

namespace qltest {

namespace {

class Reader {
public:
    Reader(const BYTE* begin, DWORD size) : m_begin(begin), m_p(begin), m_end(begin + size) {}
    bool ok() const { return m_ok; }
    WORD Word() {
        if (m_end - m_p < 2) { m_ok = false; return 0; }
        WORD w = static_cast<WORD>(m_p[0] | (m_p[1] << 8));
        m_p += 2;
        return w;
    }
    DWORD Dword() {
        const DWORD lo = Word();
        return lo | (static_cast<DWORD>(Word()) << 16);
    }
    // A string or an ordinal (0xFFFF followed by the number).
    void SzOrOrd(std::string* text, int* ordinal) {
        const WORD first = Word();
        if (first == 0xFFFF) {
            *ordinal = Word();
            return;
        }
        std::wstring w;
        for (WORD c = first; c != 0 && m_ok; c = Word()) w += static_cast<wchar_t>(c);
        *text = Narrow(w);
    }
    void AlignDword() {
        while ((m_p - m_begin) % 4 != 0 && m_p < m_end) ++m_p;
    }
    void Skip(size_t n) {
        if (static_cast<size_t>(m_end - m_p) < n) { m_ok = false; return; }
        m_p += n;
    }

    static std::string Narrow(const std::wstring& w) {
        if (w.empty()) return std::string();
        std::vector<char> buf(w.size() * 2 + 1, 0);
        const int n = WideCharToMultiByte(1252, 0, w.data(), static_cast<int>(w.size()), buf.data(),
                                          static_cast<int>(buf.size()), nullptr, nullptr);
        return std::string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
    }

private:
    const BYTE* m_begin;
    const BYTE* m_p;
    const BYTE* m_end;
    bool m_ok = true;
};

std::string AtomClass(int atom) {
    switch (atom) {
        case 0x80: return "Button";
        case 0x81: return "Edit";
        case 0x82: return "Static";
        case 0x83: return "ListBox";
        case 0x84: return "ScrollBar";
        case 0x85: return "ComboBox";
        default: return "#" + std::to_string(atom);
    }
}

// A class given by name ("STATIC") under the name the atom gets.
std::string CanonicalClass(const std::string& name) {
    for (int atom = 0x80; atom <= 0x85; ++atom) {
        const std::string known = AtomClass(atom);
        if (lstrcmpiA(known.c_str(), name.c_str()) == 0) return known;
    }
    return name;
}

}  // namespace

bool LoadDialogTemplate(int id, DialogTemplate* out) {
    HINSTANCE inst = GetModuleHandleA(nullptr);
    HRSRC res = FindResourceA(inst, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
    if (!res) return false;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(inst, res)));
    if (!bytes) return false;
    Reader r(bytes, SizeofResource(inst, res));

    *out = DialogTemplate{};
    const DWORD first = r.Dword();
    out->extended = HIWORD(first) == 0xFFFF && LOWORD(first) == 1;
    if (out->extended) {
        r.Dword();  // help id
        out->exStyle = r.Dword();
        out->style = r.Dword();
    } else {
        out->style = first;
        out->exStyle = r.Dword();
    }
    const WORD count = r.Word();
    out->x = static_cast<short>(r.Word());
    out->y = static_cast<short>(r.Word());
    out->cx = static_cast<short>(r.Word());
    out->cy = static_cast<short>(r.Word());
    std::string cls;
    int clsOrd = -1, capOrd = -1;
    r.SzOrOrd(&out->menu, &out->menuOrdinal);
    r.SzOrOrd(&cls, &clsOrd);
    r.SzOrOrd(&out->caption, &capOrd);
    if (out->style & DS_SETFONT) {
        out->pointSize = r.Word();
        if (out->extended) r.Skip(4);  // weight, italic, character set
        int fontOrd = -1;
        r.SzOrOrd(&out->fontName, &fontOrd);
    }
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.AlignDword();
        TemplateItem item;
        if (out->extended) {
            r.Dword();  // help id
            item.exStyle = r.Dword();
            item.style = r.Dword();
        } else {
            item.style = r.Dword();
            item.exStyle = r.Dword();
        }
        item.x = static_cast<short>(r.Word());
        item.y = static_cast<short>(r.Word());
        item.cx = static_cast<short>(r.Word());
        item.cy = static_cast<short>(r.Word());
        item.id = out->extended ? static_cast<int>(r.Dword()) : static_cast<short>(r.Word());
        int classOrd = -1;
        r.SzOrOrd(&item.className, &classOrd);
        item.className = classOrd >= 0 ? AtomClass(classOrd) : CanonicalClass(item.className);
        r.SzOrOrd(&item.text, &item.textOrdinal);
        r.Skip(r.Word());  // creation data
        out->items.push_back(item);
    }
    return r.ok();
}

}  // namespace qltest
