#include "platform/win32/shell_open.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "platform/win32/program_start.h"
#include "platform/win32/system_libraries.h"

namespace ql {

namespace {

constexpr std::intptr_t kHandedOn = 42;

// Neither GUID is an interface's, so __uuidof does not know them.
const CLSID kShellWindows = {0x9ba05972, 0xf6a8, 0x11cf, {0xa4, 0x42, 0x00, 0xa0, 0xc9, 0x0a, 0x8f, 0x39}};
const GUID kTopLevelBrowser = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

template <typename F>
F Proc(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// COM and automation are loaded by full path only when a link is opened.
struct Com {
    HRESULT(WINAPI* initialize)(LPVOID, DWORD) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* create)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) = nullptr;
    BSTR(WINAPI* allocString)(const OLECHAR*) = nullptr;
    void(WINAPI* freeString)(BSTR) = nullptr;
    bool Loaded() const { return initialize && uninitialize && create && allocString && freeString; }
};

const Com& LoadCom() {
    static const Com com = [] {
        Com c;
        const HMODULE ole = LoadSystemLibrary("ole32.dll");
        const HMODULE automation = LoadSystemLibrary("oleaut32.dll");
        c.initialize = Proc<decltype(c.initialize)>(ole, "CoInitializeEx");
        c.uninitialize = Proc<decltype(c.uninitialize)>(ole, "CoUninitialize");
        c.create = Proc<decltype(c.create)>(ole, "CoCreateInstance");
        c.allocString = Proc<decltype(c.allocString)>(automation, "SysAllocString");
        c.freeString = Proc<decltype(c.freeString)>(automation, "SysFreeString");
        return c;
    }();
    return com;
}

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    void** Out() { return reinterpret_cast<void**>(&m_p); }
    T** TypedOut() { return &m_p; }

private:
    T* m_p = nullptr;
};

class Bstr {
public:
    Bstr(const Com& com, const wchar_t* text) : m_com(com), m_b(com.allocString(text)) {}
    ~Bstr() {
        if (m_b) m_com.freeString(m_b);
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return m_b; }

private:
    const Com& m_com;
    BSTR m_b;
};

VARIANT Empty() {
    VARIANT v;
    std::memset(&v, 0, sizeof v);
    v.vt = VT_EMPTY;
    return v;
}

VARIANT Number(LONG n) {
    VARIANT v = Empty();
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

VARIANT Text(BSTR b) {
    VARIANT v = Empty();
    v.vt = VT_BSTR;
    v.bstrVal = b;
    return v;
}

// The desktop's folder view, asked for the shell's automation object: its
// ShellExecute runs in the Explorer of the desktop, with its token.
bool ExecuteInDesktopShell(const Com& com, const wchar_t* file, const wchar_t* verb, int show) {
    ComPtr<IShellWindows> windows;
    if (FAILED(com.create(kShellWindows, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IShellWindows), windows.Out())) ||
        !windows.Get()) {
        return false;
    }
    VARIANT location = Number(CSIDL_DESKTOP);
    VARIANT root = Empty();
    long hwnd = 0;
    ComPtr<IDispatch> desktop;
    if (windows->FindWindowSW(&location, &root, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, desktop.TypedOut()) != S_OK ||
        !desktop.Get()) {
        return false;
    }
    ComPtr<IServiceProvider> provider;
    if (FAILED(desktop->QueryInterface(__uuidof(IServiceProvider), provider.Out())) || !provider.Get()) return false;
    ComPtr<IShellBrowser> browser;
    if (FAILED(provider->QueryService(kTopLevelBrowser, __uuidof(IShellBrowser), browser.Out())) || !browser.Get()) {
        return false;
    }
    ComPtr<IShellView> view;
    if (FAILED(browser->QueryActiveShellView(view.TypedOut())) || !view.Get()) return false;
    ComPtr<IDispatch> background;
    if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), background.Out())) || !background.Get()) {
        return false;
    }
    ComPtr<IShellFolderViewDual> folderView;
    if (FAILED(background->QueryInterface(__uuidof(IShellFolderViewDual), folderView.Out())) || !folderView.Get()) {
        return false;
    }
    ComPtr<IDispatch> application;
    if (FAILED(folderView->get_Application(application.TypedOut())) || !application.Get()) return false;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(application->QueryInterface(__uuidof(IShellDispatch2), shell.Out())) || !shell.Get()) return false;
    const Bstr bFile(com, file);
    const Bstr bVerb(com, verb);
    if (!bFile.Get() || !bVerb.Get()) return false;
    return shell->ShellExecute(bFile.Get(), Empty(), Empty(), Text(bVerb.Get()), Number(show)) == S_OK;
}

bool VistaOrLater() {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    return ::GetVersionExA(&info) && info.dwMajorVersion >= 6;
}

bool StartsWith(const char* text, const char* prefix) { return _strnicmp(text, prefix, std::strlen(prefix)) == 0; }

bool EndsWith(const char* text, const char* suffix) {
    const std::size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && ::lstrcmpiA(text + n - m, suffix) == 0;
}

std::vector<wchar_t> Joined(const wchar_t* folder, const wchar_t* tail) {
    std::vector<wchar_t> path(folder, folder + std::wcslen(folder));
    if (path.empty() || path.back() != L'\\') path.push_back(L'\\');
    path.insert(path.end(), tail, tail + std::wcslen(tail));
    path.push_back(L'\0');
    return path;
}

// The Windows folder of the system, not a user's own one on a terminal server.
std::vector<wchar_t> WindowsFolderFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    const UINT n = ::GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::vector<wchar_t>();
    return Joined(folder, name);
}

// From the machine's own key, not from the environment, which the user's
// profile fills.
std::vector<wchar_t> ProgramFilesFile(const wchar_t* name) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_QUERY_VALUE,
                        &key) != ERROR_SUCCESS) {
        return std::vector<wchar_t>();
    }
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD size = sizeof folder - sizeof(wchar_t);
    DWORD type = 0;
    const LONG r = ::RegQueryValueExW(key, L"ProgramFilesDir", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    ::RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ || folder[0] == L'\0') return std::vector<wchar_t>();
    return Joined(folder, name);
}

}  // namespace

bool OpenWithDesktopShell(const char* file, const char* verb, int show) {
    const Com& com = LoadCom();
    if (!com.Loaded()) return false;
    const HRESULT init = com.initialize(nullptr, COINIT_APARTMENTTHREADED);
    const std::vector<wchar_t> wideFile = WideFromAnsi(file);
    const std::vector<wchar_t> wideVerb = WideFromAnsi(verb ? verb : "open");
    const bool ok = ExecuteInDesktopShell(com, wideFile.data(), wideVerb.data(), show);
    if (SUCCEEDED(init)) com.uninitialize();
    return ok;
}

std::intptr_t OpenWithSystemProgram(const char* file, int show) {
    std::vector<wchar_t> program;
    if (EndsWith(file, ".chm")) {
        program = WindowsFolderFile(L"hh.exe");
    } else if (StartsWith(file, "http:") || StartsWith(file, "https:") || StartsWith(file, "mailto:")) {
        program = ProgramFilesFile(L"Internet Explorer\\iexplore.exe");
    } else {
        return SE_ERR_NOASSOC;
    }
    if (program.empty()) return SE_ERR_FNF;
    // One argument, quoted: what we open is ours, and holds no quote.
    if (std::strchr(file, '"')) return SE_ERR_FNF;
    const std::vector<wchar_t> wide = WideFromAnsi(file);
    std::vector<wchar_t> argument{L'"'};
    argument.insert(argument.end(), wide.begin(), wide.end() - 1);
    argument.push_back(L'"');
    argument.push_back(L'\0');
    return StartFullPath(program.data(), argument.data(), nullptr, show) ? kHandedOn : SE_ERR_FNF;
}

std::intptr_t OpenForUser(const char* file, const char* verb, int show) {
    if (!file) return SE_ERR_FNF;
    if (VistaOrLater() && OpenWithDesktopShell(file, verb, show)) return kHandedOn;
    return OpenWithSystemProgram(file, show);
}

}  // namespace ql
