// quietlynx-cli.exe on a real console under Wine: the test takes a console
// of its own, gives the child a fresh screen buffer for standard output and
// another for standard error, and reads back the characters that appeared.
// Each case sets the console's output code page to one that lacks the
// text's letters, so the text shows right only when it went out as wide
// characters; a code-page encode would leave '?' or a look-alike. Control
// characters from the registry show as escapes, the screen neither cleared
// nor a line broken; a long output arrives whole, past the program's
// write-chunk size, its surrogate pair in one piece.
//
// The console is a conhost window: it needs a display (scripts/test.sh
// starts Xvfb); without one the test is skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "tests/cli/wine_process.h"
#include "tests/cli/wine_snapshot.h"

namespace qltest {
namespace {

const char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";

// Wide and tall enough that no line of a case wraps or scrolls away.
constexpr SHORT kColumns = 220;
constexpr SHORT kRows = 400;

// What the program writes in one WriteConsoleW at most.
constexpr std::size_t kChunk = 8192;

std::string Utf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::vector<std::wstring> Rows(const std::wstring& text) {
    std::vector<std::wstring> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find(L'\n', start);
        if (nl == std::wstring::npos) nl = text.size();
        rows.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return rows;
}

// The first row where the screen differs from what it should show, for a
// failure message that stays readable for a long output.
std::string FirstDifference(const std::wstring& want, const std::wstring& shown) {
    const std::vector<std::wstring> a = Rows(want), b = Rows(shown);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "row " + std::to_string(i) + " of " + std::to_string(a.size()) + " (" + std::to_string(b.size()) +
           " shown)\n  want:  " + (i < a.size() ? Utf8(a[i]) : "(no row)") +
           "\n  shown: " + (i < b.size() ? Utf8(b[i]) : "(no row)") + "\n";
}

// A screen buffer of the test's console that a child may inherit.
class ScreenBuffer {
public:
    ScreenBuffer() {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        m_h = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (m_h == INVALID_HANDLE_VALUE) m_h = nullptr;
        m_sized = m_h && SetConsoleScreenBufferSize(m_h, COORD{kColumns, kRows});
    }
    ~ScreenBuffer() {
        if (m_h) CloseHandle(m_h);
    }
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;
    bool Ok() const { return m_h && m_sized; }
    HANDLE Get() const { return m_h; }

    // The rows up to the cursor, each without its trailing blanks and ended
    // by '\n'; the row the cursor stands in follows without one.
    std::wstring Text() const {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        if (!GetConsoleScreenBufferInfo(m_h, &info)) return L"(no screen buffer info)";
        std::wstring text;
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            std::wstring row(static_cast<std::size_t>(info.dwSize.X), L'\0');
            DWORD read = 0;
            if (!ReadConsoleOutputCharacterW(m_h, &row[0], static_cast<DWORD>(row.size()), COORD{0, y}, &read)) {
                return text + L"(row " + std::to_wstring(y) + L" unreadable)";
            }
            row.resize(read);
            while (!row.empty() && row.back() == L' ') row.pop_back();
            if (y < info.dwCursorPosition.Y) {
                text += row + L"\n";
            } else if (info.dwCursorPosition.X > 0) {
                text += row;
            }
        }
        return text;
    }

private:
    HANDLE m_h = nullptr;
    bool m_sized = false;
};

// A Run entry the registry holds wide: a Cyrillic user folder, the euro
// sign, a letter outside the Basic Multilingual Plane, and what would end
// the line, clear the screen or start a terminal sequence if printed raw.
const wchar_t kRunEntry[] = L"C:\\Users\\\u0418\u0432\u0430\u043d\\msmsgs.exe \u20ac\U0001F600\r\n\x1b[2J\u009b";

const wchar_t kStatusHead[] = L"id  in effect  category                  label\n";
const wchar_t kStatus7[] =
    L" 7  no         Internet Explorer 6       Keine \u00dcberpr\u00fcfung auf Updates\n"
    L"      HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main [NoUpdateCheck]: absent\n";
const wchar_t kStatus14[] =
    L"14  n/a        Microsoft Messenger(MSN)  Nicht mit Windows starten\n"
    L"      does not apply: Messenger is not installed\n"
    L"      HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run [MSMSGS]: REG_SZ "
    L"\"C:\\\\Users\\\\\u0418\u0432\u0430\u043d\\\\msmsgs.exe \u20ac\U0001F600\\r\\n\\x1b[2J\\u009b\"\n";

// Enough repeats of id 7 that the output is longer than one chunk.
constexpr int kRepeats = 60;

std::vector<std::string> LongStatusArgs() {
    std::vector<std::string> args = {"status"};
    for (int i = 0; i < kRepeats; ++i) args.push_back("7");
    args.push_back("14");
    return args;
}

std::wstring LongStatus() {
    std::wstring text = kStatusHead;
    for (int i = 0; i < kRepeats; ++i) text += kStatus7;
    return text + kStatus14;
}

struct ConsoleCase {
    const char* what;
    UINT codePage;  // the console's output code page: one without the text's letters
    std::vector<std::string> args;
    unsigned long code;
    std::wstring out, err;
};

std::vector<ConsoleCase> Cases() {
    return {
        {"labels from the string table, umlauts on a Cyrillic console", 866, {"status", "7"}, 0,
         std::wstring(kStatusHead) + kStatus7, L""},
        {"registry text outside the code page, its controls escaped", 437, {"status", "14"}, 0,
         std::wstring(kStatusHead) + kStatus14, L""},
        // The prefix has no Messenger: its start entry has no default to put back.
        {"restore passing by what does not apply", 1251, {"restore", "--no-restore-point", "14"}, 0,
         L"restore 14: Nicht mit Windows starten\nrestore 14: does not apply: Messenger is not installed\n"
         L"restore: changed 0, already 0, not reached 0, n/a 1 (14)\n",
         L""},
        {"a usage error naming the argument as typed", 437, {"st\u00e4tus-\u0416\u20ac"}, 2, L"",
         L"quietlynx-cli: unknown command \"st\u00e4tus-\u0416\u20ac\" (quietlynx-cli help shows the usage)\n"},
        {"an output longer than one console write", 866, LongStatusArgs(), 0, LongStatus(), L""},
    };
}

class ConsoleWine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The test's own results keep going where ctest reads them.
        const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE),
                     err = GetStdHandle(STD_ERROR_HANDLE);
        FreeConsole();
        s_console = AllocConsole() != FALSE;
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
        SetStdHandle(STD_ERROR_HANDLE, err);
    }
    static void TearDownTestSuite() {
        if (s_console) FreeConsole();
    }
    void SetUp() override {
        if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) {
            GTEST_SKIP() << "the console window needs a display (scripts/test.sh starts Xvfb)";
        }
        ASSERT_TRUE(s_console) << "AllocConsole failed";
    }

    static bool s_console;
};

bool ConsoleWine::s_console = false;

TEST_F(ConsoleWine, TextAppearsOnTheConsoleAsTheRightCharacters) {
    PrefixGuard guard;
    RemoveValue(HKEY_CURRENT_USER, kIeMain, "NoUpdateCheck");
    // No Messenger: its start entry does not apply, and restore passes it by.
    RemoveTree(HKEY_CLASSES_ROOT, ql::catalog::kMessengerServerKey);
    HKEY run = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, ql::catalog::kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &run, nullptr));
    const LONG set = RegSetValueExW(run, L"MSMSGS", 0, REG_SZ, reinterpret_cast<const BYTE*>(kRunEntry), sizeof kRunEntry);
    RegCloseKey(run);
    ASSERT_EQ(ERROR_SUCCESS, set);
    const PrefixSnap prepared = SnapPrefix();

    // Else the long case would prove nothing about the chunks.
    const std::wstring longText = LongStatus();
    ASSERT_GT(longText.size() + std::count(longText.begin(), longText.end(), L'\n'), kChunk);

    for (const ConsoleCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SetConsoleOutputCP(c.codePage)) << GetLastError();
        ASSERT_EQ(c.codePage, GetConsoleOutputCP());
        ScreenBuffer out, err;
        ASSERT_TRUE(out.Ok() && err.Ok()) << GetLastError();
        const RunResult r = RunOnHandles(CliCommandLine(c.args), out.Get(), err.Get());
        ASSERT_EQ("", r.err);
        EXPECT_EQ(c.code, r.code);
        const std::wstring shownOut = out.Text(), shownErr = err.Text();
        EXPECT_TRUE(c.out == shownOut) << "standard output, " << FirstDifference(c.out, shownOut);
        EXPECT_TRUE(c.err == shownErr) << "standard error, " << FirstDifference(c.err, shownErr);
    }
    EXPECT_TRUE(prepared == SnapPrefix()) << Diff(prepared, SnapPrefix());
}

}  // namespace
}  // namespace qltest
