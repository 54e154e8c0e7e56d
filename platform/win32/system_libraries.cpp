#include "platform/win32/system_libraries.h"

namespace ql {

namespace {

template <typename F>
F Proc(HMODULE module, const char* name) {
    if (!module) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

std::string FolderOf(const char* path, DWORD length) {
    std::string folder(path, length);
    const auto slash = folder.find_last_of("\\/");
    if (slash == std::string::npos) return std::string();
    folder.resize(slash + 1);
    return folder;
}

}  // namespace

std::string SystemFolderFile(const char* name) {
    char folder[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string path(folder, n);
    if (path.back() != '\\') path += '\\';
    return path + name;
}

std::string ProgramFolderFile(const char* name) {
    // A path that fills the buffer may have been cut short (and on XP is
    // then not terminated): no file is better than one from a shorter path.
    char path[1024] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    const std::string folder = FolderOf(path, n);
    return folder.empty() ? std::string() : folder + name;
}

HMODULE LoadSystemLibrary(const char* name) {
    const std::string path = SystemFolderFile(name);
    if (path.empty()) return nullptr;
    return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE CommonControlsLibrary() {
    static const HMODULE library = [] {
        // What the controls load by name must be there before them: where
        // the search by name is not kept to the system folder, and also where
        // it is, for a library that loads another only on its first call
        // (uxtheme's alpha-blending helper) may search the default way.
        PreloadLibrariesLoadedByName();
        // With the manifest's activation context, the name is mapped into the
        // side-by-side store before any folder is searched; only then is it
        // loaded by name. Without that mapping, the system folder's copy.
        ACTCTX_SECTION_KEYED_DATA data = {};
        data.cbSize = sizeof data;
        if (::FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                       "comctl32.dll", &data)) {
            return ::LoadLibraryA("comctl32.dll");
        }
        return LoadSystemLibrary("comctl32.dll");
    }();
    return library;
}

bool LoadRichEditLibrary() {
    static const HMODULE library = LoadSystemLibrary("riched20.dll");
    return library != nullptr;
}

void InitCommonControlsOnce() {
    static const bool done = [] {
        using Init = void(WINAPI*)();
        if (const auto init = Proc<Init>(CommonControlsLibrary(), "InitCommonControls")) init();
        return true;
    }();
    (void)done;
}

HIMAGELIST ImageListLoadBitmap(HINSTANCE instance, UINT bitmapId, int cx, int grow, COLORREF mask) {
    using Load = HIMAGELIST(WINAPI*)(HINSTANCE, LPCSTR, int, int, COLORREF, UINT, UINT);
    static const auto load = Proc<Load>(CommonControlsLibrary(), "ImageList_LoadImageA");
    if (!load) return nullptr;
    return load(instance, MAKEINTRESOURCEA(bitmapId), cx, grow, mask, IMAGE_BITMAP, 0);
}

BOOL ImageListDestroy(HIMAGELIST list) {
    using Destroy = BOOL(WINAPI*)(HIMAGELIST);
    static const auto destroy = Proc<Destroy>(CommonControlsLibrary(), "ImageList_Destroy");
    return destroy ? destroy(list) : FALSE;
}

int ImageListGetImageCount(HIMAGELIST list) {
    using Count = int(WINAPI*)(HIMAGELIST);
    static const auto count = Proc<Count>(CommonControlsLibrary(), "ImageList_GetImageCount");
    return count ? count(list) : 0;
}

// As a trace of the loader shows for both programs: the input method
// library, which user32 loads by name as it starts (so it comes before
// anything that brings user32 in), the remote procedure call library that
// the service manager's calls load, and the security calls' provider that
// advapi32 loads for reading and setting a file's or key's permissions on XP
// and Vista.
const char* const kLoadedByName[] = {"imm32.dll", "rpcrt4.dll", "ntmarta.dll", nullptr};
// For the dialog also the theme library and its alpha-blending helper for
// the themed controls, and the script processor the rich edit pane shapes
// its text with; the rich edit and common controls libraries come after.
const char* const kLoadedByNameForWindows[] = {"uxtheme.dll", "msimg32.dll", "usp10.dll", nullptr};

void PreloadLibrariesLoadedByName() {
    for (const char* const* name = kLoadedByName; *name; ++name) LoadSystemLibrary(*name);
    for (const char* const* name = kLoadedByNameForWindows; *name; ++name) LoadSystemLibrary(*name);
}

bool UseSystemFolderForLibraries() {
    using SetDefault = BOOL(WINAPI*)(DWORD);
    const auto set = Proc<SetDefault>(::GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
    return set && set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool ProtectLibrarySearch(LateLibraries late) {
    RemoveCurrentDirectoryFromLibrarySearch();
    if (UseSystemFolderForLibraries()) return true;
    // Without the call a load by bare name searches the program's folder
    // first, but a library already loaded is taken by its name. So each is
    // loaded now from the system folder, before anything can ask for it.
    if (late == LateLibraries::Console) {
        for (const char* const* name = kLoadedByName; *name; ++name) LoadSystemLibrary(*name);
        return false;
    }
    PreloadLibrariesLoadedByName();
    LoadRichEditLibrary();
    CommonControlsLibrary();
    return false;
}

void RemoveCurrentDirectoryFromLibrarySearch() {
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    const auto set = Proc<SetDirectory>(::GetModuleHandleA("kernel32.dll"), "SetDllDirectoryA");
    if (set) set("");
}

}  // namespace ql
