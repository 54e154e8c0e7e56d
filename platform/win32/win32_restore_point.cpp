#include "platform/win32/win32_restore_point.h"

#include <windows.h>
#include <objbase.h>
#include <srrestoreptapi.h>

#include <cstring>
#include <cwchar>

#include "platform/win32/registry_view.h"
#include "platform/win32/system_libraries.h"

namespace ql {

namespace {

using SetRestorePoint = BOOL(WINAPI*)(PRESTOREPOINTINFOW, PSTATEMGRSTATUS);
using CoInitEx = HRESULT(WINAPI*)(LPVOID, DWORD);
using CoInitSecurity = HRESULT(WINAPI*)(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*, DWORD,
                                        DWORD, void*, DWORD, void*);

template <class F>
F Proc(HMODULE module, const char* name) {
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name))) : nullptr;
}

// The restore service calls back into the process that asks for a point
// (from Vista on), as SYSTEM, LocalService or NetworkService: COM must let
// those, the administrators and the process itself in before the first
// call. Done once; a process whose COM security is set already keeps it.
void LetTheRestoreServiceCallBack() {
    static const bool done = [] {
        const HMODULE ole = LoadSystemLibrary("ole32.dll");
        const auto init = Proc<CoInitEx>(ole, "CoInitializeEx");
        const auto security = Proc<CoInitSecurity>(ole, "CoInitializeSecurity");
        if (!init || !security) return false;
        init(nullptr, COINIT_MULTITHREADED);
        const WELL_KNOWN_SID_TYPE callers[] = {WinBuiltinAdministratorsSid, WinLocalServiceSid,
                                               WinNetworkServiceSid, WinSelfSid, WinLocalSystemSid};
        constexpr DWORD kSidBytes = SECURITY_MAX_SID_SIZE;
        static BYTE sids[5][kSidBytes];
        static BYTE aclBytes[1024];
        static SECURITY_DESCRIPTOR sd;
        ACL* acl = reinterpret_cast<ACL*>(aclBytes);
        if (!::InitializeAcl(acl, sizeof aclBytes, ACL_REVISION)) return false;
        for (int i = 0; i < 5; ++i) {
            DWORD size = kSidBytes;
            if (!::CreateWellKnownSid(callers[i], nullptr, sids[i], &size)) return false;
            // COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL
            if (!::AddAccessAllowedAce(acl, ACL_REVISION, 1 | 2, sids[i])) return false;
        }
        if (!::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorOwner(&sd, sids[0], FALSE) || !::SetSecurityDescriptorGroup(&sd, sids[0], FALSE) ||
            !::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) {
            return false;
        }
        return SUCCEEDED(security(&sd, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IDENTIFY,
                                  nullptr, EOAC_NONE, nullptr));
    }();
    (void)done;
}

// Windows 8 and later set at most one point a day by default: within it a
// begin answers success with the number of the day's earlier point. Cancelling
// that number would remove a point someone else set, so there a run that
// changed nothing ends its point as a plain change instead. RtlGetVersion:
// GetVersionEx answers 6.2 to a program whose manifest does not name 8.1 and 10.
bool PointsMayBeShared() {
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto get = Proc<GetVersion>(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion");
    OSVERSIONINFOW v;
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    if (!get || get(&v) != 0) return true;
    return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion >= 2);
}

SetRestorePoint RestoreCall() {
    static const SetRestorePoint call = Proc<SetRestorePoint>(LoadSystemLibrary("srclient.dll"), "SRSetRestorePointW");
    return call;
}

RestorePointAnswer Ask(DWORD event, DWORD type, std::int64_t sequence, const std::wstring& description) {
    RestorePointAnswer a;
    const SetRestorePoint call = RestoreCall();
    if (!call) {
        a.available = false;
        return a;
    }
    LetTheRestoreServiceCallBack();
    RESTOREPOINTINFOW info;
    std::memset(&info, 0, sizeof info);
    info.dwEventType = event;
    info.dwRestorePtType = type;
    info.llSequenceNumber = sequence;
    // The system keeps at most this many characters of a description.
    const std::size_t keep = description.size() < MAX_DESC_W ? description.size() : MAX_DESC_W - 1;
    std::wmemcpy(info.szDescription, description.data(), keep);
    STATEMGRSTATUS status;
    std::memset(&status, 0, sizeof status);
    a.made = call(&info, &status) != FALSE;
    a.status = static_cast<long>(status.nStatus);
    a.sequence = status.llSequenceNumber;
    return a;
}

}  // namespace

RestorePointAnswer Win32RestorePoint::Begin(const std::string& description) {
    return Ask(BEGIN_SYSTEM_CHANGE, MODIFY_SETTINGS, 0, WideFromUtf8(description));
}

RestorePointAnswer Win32RestorePoint::End(std::int64_t sequence, bool nothingChanged) {
    const bool cancel = nothingChanged && !PointsMayBeShared();
    return Ask(END_SYSTEM_CHANGE, cancel ? CANCELLED_OPERATION : MODIFY_SETTINGS, sequence, std::wstring());
}

}  // namespace ql
