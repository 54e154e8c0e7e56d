// The security template as the system reads it: the same bytes go to
// SetupAPI (under Wine its real setupapi.dll, the reader the security
// extension uses) and to our readers. Where our template reader takes a file,
// SetupAPI must open it and give the same services, field by field; where
// our line reader takes a file, SetupAPI must give the same sections, lines
// and fields. Inputs: the golden template, the fuzz target's corpus and a
// table of lines that readers are known to take differently. One process
// for all of them.
//
// Where Wine's setupapi and Windows differ, or nothing says what Windows
// does, the template reader refuses the line rather than pick one reader:
// - a field longer than 511 characters: Wine and XP cut it there; Vista and
//   later keep up to 4096 characters (MAX_INF_STRING_LENGTH), as documented;
// - blanks: Wine trims the Unicode spaces (U+00A0, U+2000...) around a
//   field; Windows documents no list of its own;
// - a NUL in the text: Wine's RtlIsTextUnicode then takes the file for ANSI
//   despite its byte order mark;
// - %name% and %%: both substitute, so a field with % is compared only for
//   being there.
// Wine's own conformance tests, which pass on Windows, read keys, quotes,
// comments, a line of one field (its own key) and continued lines (a
// backslash followed by blanks, backslashes or a comment) as here; the
// template reader still refuses a continued line, as it never writes one.
#include <windows.h>
#include <setupapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/formats/gpo_format.h"
#include "cli/formats/inf_text.h"
#include "tests/formats/gpo_golden.h"

namespace {

using namespace qlcli;

struct Input {
    std::string what;
    std::string bytes;
};

// A template file as we write one, with the given lines after its
// [Service General Setting] header.
std::string Template(const std::string& serviceLines) {
    const std::string text =
        "[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=1\r\n"
        "[Service General Setting]\r\n" +
        serviceLines;
    return std::string("\xFF\xFE", 2) + Utf16From1252(text);
}

std::vector<Input> Inputs() {
    std::vector<Input> in;
    in.push_back({"golden gpttmpl_inf.hex", qltest::GoldenHex("gpttmpl_inf.hex")});
    const std::string corpus = qltest::Source("tests/fuzz/corpus/security_template_fuzz");
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((corpus + "/*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            in.push_back({std::string("corpus ") + f.cFileName, qltest::ReadText(corpus + "/" + f.cFileName)});
        } while (FindNextFileA(h, &f));
        FindClose(h);
    }
    const char* const lines[] = {
        "wuauserv=SharedAccess,4,\"\"\r\n",     // a key: the service is the first field
        "wscsvc;,4,\"\"\r\n",                   // a comment after wscsvc
        "\"wscsvc\";,4,\"\"\r\n",
        "\"a;b\",4,\"\"\r\n",                   // quoted: ; , = are the field's own
        "\"ERSvc\",4,\"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)\"\r\n",
        "\"ERSvc\",4,D:(A;;CC;;;SY)\r\n",       // unquoted, the ; starts a comment
        "ERSvc,4,\"\"\r\n",                     // unquoted name, read the same
        "  \"ERSvc\" ,\t4 , \"\"  \r\n",
        "\"ER\"\"Svc\",4,\"\"\r\n",             // "" inside quotes is a quote
        "ER\"\"Svc,4,\"\"\r\n",                 // outside quotes an empty quoted part
        "\"ERSvc\",4,\"\r\n",                   // quote not closed on its line
        "\"ERSvc\",\\\r\n4,\"\"\r\n",           // continued on the next line
        "\"ERSvc\",4,\"\" \\ ;x\r\n\"wuauserv\",4,\"\"\r\n",
        "\"ERSvc\",4,\"\\\"\r\n",
        "\"ERSvc\",010,\"\"\r\n",               // the system reads 010 as octal
        "\"ERSvc\",04,\"\"\r\n",
        "\"ERSvc\",0x4,\"\"\r\n",
        "\"%11%\",4,\"\"\r\n",                  // the system substitutes %...%
        "\"a%%b\",4,\"\"\r\n",
        "\"ERSvc\",4,\"\"\r\nwuauserv\r\n",     // a line without =, a field of its own
        "\"ERSvc\",4,\"\"\x1A\"wuauserv\",4,\"\"\r\n",  // the system stops at Ctrl+Z
        "\"ERSvc\"\xA0,4,\"\"\r\n",             // a no-break space, blank to Wine
        "\"ERSvc\",4,\"\"\rwuauserv,4,\"\"\r\n",  // a lone CR does not end a line
        "\"ERSvc\",4,\"\"\r\n\"ersvc\",3,\"\"\r\n",
        "[Service General Setting] x\r\n\"ERSvc\",4,\"\"\r\n",
        "[ Service General Setting ]\r\n\"ERSvc\",4,\"\"\r\n",
        "[Version]\r\nsignature=\"$Windows NT$\"\r\n",
    };
    for (const char* l : lines) in.push_back({std::string("line ") + l, Template(l)});

    // Whole texts for the line reader: where SetupAPI fails a file, and the
    // rules for blanks, quotes, backslashes and long fields.
    std::u16string blanks;
    for (char16_t c = 1; c < 0x3001; ++c) {
        if (c == u'\n' || c == 0x1A || (c > 0xA0 && c < 0x1680) || (c > 0x1680 && c < 0x2000) ||
            (c > 0x2060 && c < 0x3000)) {
            continue;
        }
        blanks += u"k=";
        blanks += c;
        blanks += u'a';
        blanks += c;
        blanks += u'b';
        blanks += c;
        blanks += u"\r\n";
    }
    const std::u16string sign = u"[Version]\r\nsignature=$Chicago$\r\n";
    const std::u16string texts[] = {
        u"x=1\r\n" + sign,                               // a line before the first section
        u";c\r\n\r\n" + sign + u"[S]\r\n\\\r\nq\r\n",
        sign + u"[unfinished\r\n",
        sign + u"[" + std::u16string(255, u'S') + u"]\r\na\r\n",
        sign + u"[" + std::u16string(256, u'S') + u"]\r\na\r\n",
        sign + u"[S]\r\n" + std::u16string(600, u'a') + u"," + std::u16string(511, u'b') + u"c\r\n",
        sign + u"[S]\r\n\"" + std::u16string(515, u'q') + u"\"=" + std::u16string(520, u' ') + u"x\r\n",
        sign + u"[S]\r\n" + blanks,
        sign + u"[S]\r\na,\\\r\n   b,c\\ ;comment\r\n d\r\n",
        sign + u"[S]\r\na\\b, c \\ d,e\\\\\r\nf\r\ng\\;x\r\nh\r\ni\\ ,j\\",
        sign + u"[S]\r\na \\ \r\n\r\nb\r\n\"q\\\"\r\n",
        sign + u"[S]\r\nx=\r\n=\r\n,\r\n=y\r\n\"k=v\"=w\r\na\"=\"b=c\r\nk=v=w,x=y\r\n",
        sign + u"[S]\r\n\"a\"\"b\",x\"\"y,\"open\r\n\"a\" \"b\" c,\"x\"y\r\n\"\"  z\r\n",
        sign + u"[S]\r\n  a  b  ,  \" c \"  , d e  \r\na, ;c\r\nlonely\r\n",
        sign + u"[ S ] junk\r\na\r\n[x;y]\r\nb\r\n[s]\r\nc\r\n[]\r\n[e]\r\n",
        sign + u"[S]\r\na\rb,c\r\n\"q\rr\"\r\n%%,%11%,%foo%,a%b\r\n",
        sign + u"[S]\r\na" + std::u16string(1, 0x1A) + u"b\r\nafter\r\n",
        sign + u"[S]\r\na" + std::u16string(1, u'\0') + u"b\r\n",
        sign + u"[S]\r\nba \\ dc=xx\nab \\ \\ \ncd=ef\nba=c \\ \n \\ a\n  \\ a= \\ b\nab=cd\",ef\\\nab\n,=,,b\n"
               u" a b\r = c\r\n",
        u"[Version]\r\nsignature=\"$CHICAGO$\r\n",      // the CR is inside the open quote
        u"[Version]\r\nsignature=$windows nt$ ; c\r\nsignature=x\r\n",
        u"[Version]\r\nsignature=$Windows 95$,x\r\n",
        u"[Version]\r\nsignature\r\n",
        u"[Version]\r\nRevision=1\r\n",
    };
    for (const std::u16string& t : texts) {
        std::string bytes("\xFF\xFE", 2);
        for (char16_t c : t) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        in.push_back({"text " + std::to_string(in.size()), bytes});
    }
    return in;
}

// A temporary file that SetupAPI opens by its full path.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) {
        wchar_t dir[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, dir);
        m_path = std::wstring(dir) + L"ql_setupapi_" + std::to_wstring(GetCurrentProcessId()) + L".inf";
        HANDLE h = CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(h);
        }
        EXPECT_EQ(bytes.size(), written);
    }
    ~TempFile() { DeleteFileW(m_path.c_str()); }
    const wchar_t* Path() const { return m_path.c_str(); }

private:
    std::wstring m_path;
};

class Inf {
public:
    explicit Inf(const wchar_t* path) : m_h(SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, &m_errorLine)) {}
    ~Inf() {
        if (Open()) SetupCloseInfFile(m_h);
    }
    bool Open() const { return m_h != INVALID_HANDLE_VALUE; }
    HINF Get() const { return m_h; }
    UINT ErrorLine() const { return m_errorLine; }

private:
    UINT m_errorLine = 0;
    HINF m_h;
};

bool Field(INFCONTEXT* c, DWORD index, std::u16string* out) {
    DWORD need = 0;
    if (!SetupGetStringFieldW(c, index, nullptr, 0, &need) || need == 0) return false;
    std::wstring buf(need, L'\0');
    if (!SetupGetStringFieldW(c, index, &buf[0], need, nullptr)) return false;
    buf.resize(need - 1);
    out->assign(buf.begin(), buf.end());
    return true;
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    if (!Cp1252FromUtf16(s, &out)) return "(outside Windows-1252)";
    return out;
}

// The services as the security extension takes them from SetupAPI: per line
// of the section, the name from the first field, the start type from the
// second as SetupGetIntField reads it, the descriptor from the third.
std::vector<ServiceSetting> SetupApiServices(HINF inf) {
    std::vector<ServiceSetting> out;
    INFCONTEXT c;
    for (BOOL ok = SetupFindFirstLineW(inf, L"Service General Setting", nullptr, &c); ok;
         ok = SetupFindNextLine(&c, &c)) {
        ServiceSetting s;
        std::u16string name, acl;
        INT start = -1;
        Field(&c, 1, &name);
        Field(&c, 3, &acl);
        if (!SetupGetIntField(&c, 2, &start)) start = -1;
        s.name = Narrow(name);
        s.acl = Narrow(acl);
        s.startType = static_cast<std::uint32_t>(start);
        out.push_back(s);
    }
    return out;
}

std::string Shown(const std::vector<ServiceSetting>& list) {
    std::string out;
    for (const ServiceSetting& s : list) out += "[" + s.name + "|" + std::to_string(s.startType) + "|" + s.acl + "]";
    return out;
}

TEST(SetupApiInf, WhatTheTemplateReaderShowsIsWhatSetupApiReads) {
    for (const Input& in : Inputs()) {
        SCOPED_TRACE(in.what);
        std::vector<ServiceSetting> ours;
        std::string error;
        const bool read = ReadSecurityTemplate(in.bytes, &ours, &error);
        TempFile file(in.bytes);
        Inf inf(file.Path());
        if (in.what.compare(0, 6, "golden") == 0) {
            EXPECT_TRUE(read) << error;
        }
        if (!read) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(inf.Open()) << "we read a file SetupAPI does not open, error " << std::hex << GetLastError();
        EXPECT_EQ(Shown(SetupApiServices(inf.Get())), Shown(ours));
    }
}

std::u16string Units(const std::string& bytes) {
    std::u16string s;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return s;
}

std::string Printed(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "<%04X>", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

bool NoCase(const std::u16string& a, const char16_t* b) {
    std::u16string bb(b);
    if (a.size() != bb.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c; };
        if (low(a[i]) != low(bb[i])) return false;
    }
    return true;
}

// SetupOpenInfFile's own condition for INF_STYLE_WIN4: the first line of
// [Version] with the key Signature has one of the three signatures.
bool SignatureOpens(const InfText& t) {
    for (const InfSection& s : t.sections) {
        if (!NoCase(s.name, u"Version")) continue;
        for (const InfLine& l : s.lines) {
            std::u16string key;
            if (!l.FieldZero(&key) || !NoCase(key, u"Signature")) continue;
            return NoCase(l.fields[0], u"$Chicago$") || NoCase(l.fields[0], u"$Windows NT$") ||
                   NoCase(l.fields[0], u"$Windows 95$");
        }
    }
    return false;
}

// Our line reader against SetupAPI's: the same sections in the same order,
// in each the same lines, in each line the same fields, field 0 (the key)
// included. A field with a % is the system's after substitution and ours
// before it: there only its presence is compared (the template reader
// refuses such lines).
void CompareLines(const InfText& ours, HINF inf) {
    std::vector<std::u16string> names;
    for (UINT i = 0;; ++i) {
        UINT need = 0;
        if (!SetupEnumInfSectionsW(inf, i, nullptr, 0, &need) || need == 0) break;
        std::wstring buf(need, L'\0');
        if (!SetupEnumInfSectionsW(inf, i, &buf[0], need, nullptr)) break;
        names.emplace_back(buf.begin(), buf.begin() + (need - 1));
    }
    ASSERT_EQ(ours.sections.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const InfSection& s = ours.sections[i];
        SCOPED_TRACE("[" + Printed(s.name) + "]");
        EXPECT_EQ(Printed(s.name), Printed(names[i]));
        const std::wstring wname(s.name.begin(), s.name.end());
        ASSERT_EQ(static_cast<LONG>(s.lines.size()), SetupGetLineCountW(inf, wname.c_str()));
        INFCONTEXT c;
        BOOL ok = SetupFindFirstLineW(inf, wname.c_str(), nullptr, &c);
        for (const InfLine& l : s.lines) {
            SCOPED_TRACE("line " + std::to_string(l.number));
            ASSERT_TRUE(ok);
            ASSERT_EQ(l.fields.size(), SetupGetFieldCount(&c));
            for (DWORD f = 0; f <= l.fields.size(); ++f) {
                std::u16string want, got;
                const bool has = f == 0 ? l.FieldZero(&want) : (want = l.fields[f - 1], true);
                const bool gets = Field(&c, f, &got);
                EXPECT_EQ(has, gets) << "field " << f;
                if (has && gets && want.find(u'%') == std::u16string::npos) {
                    EXPECT_EQ(Printed(want), Printed(got)) << "field " << f;
                }
            }
            ok = SetupFindNextLine(&c, &c);
        }
        EXPECT_FALSE(ok) << "SetupAPI has more lines";
    }
}

TEST(SetupApiInf, OurLineReaderReadsWhatSetupApiReads) {
    for (const Input& in : Inputs()) {
        SCOPED_TRACE(in.what);
        if (in.bytes.size() < 2 || in.bytes.compare(0, 2, "\xFF\xFE") != 0 || in.bytes.size() % 2 != 0) continue;
        const std::u16string text = Units(in.bytes);
        InfText ours;
        std::size_t errorLine = 0;
        std::string error;
        const bool read = ReadInfText(text, &ours, &errorLine, &error);
        TempFile file(in.bytes);
        Inf inf(file.Path());
        const DWORD code = GetLastError();
        if (!read) {
            EXPECT_FALSE(inf.Open()) << "SetupAPI opens what we refuse: " << error;
            EXPECT_EQ(errorLine, inf.ErrorLine()) << error << ", SetupAPI's error " << std::hex << code;
            continue;
        }
        // Wine's SetupAPI takes a text with a NUL for one of another
        // encoding (RtlIsTextUnicode); the template reader refuses it.
        const bool opens = SignatureOpens(ours) && text.find(u'\0') == std::u16string::npos;
        ASSERT_EQ(opens, inf.Open()) << "SetupAPI's error " << std::hex << code;
        if (opens) CompareLines(ours, inf.Get());
    }
}

}  // namespace
