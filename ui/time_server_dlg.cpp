#include "ui/time_server_dlg.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "res/resource.h"

namespace {

const char kServersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DateTime\\Servers";
const char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time";

const char kApplyQuestion[] =
    "Das Festlegen des Timeservers bedeutet, das der Windows\n"
    "Zeitgeber-Service und die Internet Zeit Synchronisation\n"
    "reaktiviert werden, m\xF6" "chtest Du das?";

const char kServerTooLong[] =
    "Der Name dieses Timeservers ist zu lang: h\xF6" "chstens 123 Zeichen passen in die\n"
    "Einstellung des Zeitgeber-Service. Es wurde nichts ge\xE4ndert.";

constexpr std::uint32_t kDataSize = CTimeServerDlg::kEntryBufferSize;

// The text in registry data that need not end in a NUL within the bytes
// read: it ends at the first NUL or after the last byte read.
std::string DataText(const unsigned char* data, std::uint32_t size) {
    const std::size_t n = size < kDataSize ? size : kDataSize;
    const auto* p = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(p, 0, n);
    return std::string(p, nul ? static_cast<const char*>(nul) - p : n);
}

// Reads a decimal integer as "%d" does: blanks, an optional sign, digits.
// Without digits the number is 0; a value beyond int is held at its limit.
int ReadDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (value <= 2147483648LL) value = value * 10 + (text[i] - '0');
    }
    if (!any) return 0;
    if (negative) value = -value;
    if (value > 2147483647LL) return 2147483647;
    if (value < -2147483647LL - 1) return -2147483647 - 1;
    return static_cast<int>(value);
}

// Writes a REG_SZ value with a data length of 128 bytes: the text, its NUL
// and zeros. The caller makes sure the text fits.
void SetText128(ql::RegKey key, const char* name, const std::string& text) {
    unsigned char data[kDataSize] = {};
    if (text.size() >= kDataSize) return;
    std::memcpy(data, text.data(), text.size());
    ql::Registry().SetValue(key, name, ql::kRegSz, data, kDataSize);
}

}  // namespace

CTimeServerDlg::CTimeServerDlg(HWND parent) : win::CDialog(IDD_TIME_SERVER, parent) {}

void CTimeServerDlg::DoDataExchange() {
    DDX_Control(IDC_ADD_SERVER, m_btnAdd);
    DDX_Control(IDC_SERVER_ADDRESS, m_editAddress);
    DDX_Control(IDC_APPLY_SERVER, m_btnApply);
    DDX_Control(IDC_SERVER_LIST, m_cbServers);
}

BOOL CTimeServerDlg::OnInitDialog() {
    win::CDialog::OnInitDialog();
    m_btnApply.EnableWindow(FALSE);
    m_btnAdd.EnableWindow(FALSE);
    FillServerList();
    return TRUE;
}

bool CTimeServerDlg::OnCommand(WORD id, WORD code, HWND) {
    switch (id) {
        case IDC_APPLY_SERVER:
            if (code != BN_CLICKED) return false;
            OnApplyServer();
            return true;
        case IDC_SERVER_LIST:
            if (code != CBN_SELCHANGE) return false;
            OnServerSelChange();
            return true;
        case IDC_ADD_SERVER:
            if (code != BN_CLICKED) return false;
            OnAddServer();
            return true;
        case IDC_SERVER_ADDRESS:
            if (code != EN_CHANGE) return false;
            OnAddressChange();
            return true;
        default:
            return false;
    }
}

void CTimeServerDlg::FillServerList() {
    ql::IRegistry& reg = ql::Registry();
    ql::RegKeyHolder key(reg);
    if (reg.OpenKey(ql::kLocalMachine, kServersKey, ql::kKeyRead, key.Out()) != ql::kErrorSuccess)
        return;

    int number = 0;
    for (std::uint32_t index = 0;; ++index) {
        char name[kEntryBufferSize];
        unsigned char data[kDataSize];
        std::uint32_t nameSize = kEntryBufferSize;
        std::uint32_t dataSize = kDataSize;
        std::uint32_t type = 0;
        if (reg.EnumValue(key.Get(), index, name, &nameSize, &type, data, &dataSize) !=
            ql::kErrorSuccess)
            break;
        const std::string text = DataText(data, dataSize);
        if (index == 0) {
            // Whatever its name, the first value holds the current number.
            number = ReadDecimal(text);
        } else {
            m_cbServers.InsertString(-1, text.c_str());
        }
    }
    // Number 0 (or one beyond the list) selects nothing.
    const long long position = static_cast<long long>(number) - 1;
    m_cbServers.SetCurSel(position >= 0 && position < m_cbServers.GetCount()
                              ? static_cast<int>(position)
                              : -1);
}

void CTimeServerDlg::OnServerSelChange() { m_btnApply.EnableWindow(TRUE); }

void CTimeServerDlg::OnAddressChange() { m_btnAdd.EnableWindow(TRUE); }

void CTimeServerDlg::OnAddServer() {
    const std::string text = m_editAddress.GetText(kEntryBufferSize - 1);
    m_cbServers.InsertString(-1, text.c_str());
}

void CTimeServerDlg::OnApplyServer() {
    const int selected = m_cbServers.GetCurSel();
    const std::string server = selected == CB_ERR ? std::string() : m_cbServers.GetLBText(selected);
    // A longer name would be cut in "NtpServer": the time service would
    // then use a server nobody chose. Refuse before asking anything.
    if (server.size() > static_cast<std::size_t>(kMaxAppliedServerLength)) {
        ql::ShowMessage(kServerTooLong, ql::kMbOk);
        return;
    }
    if (ql::ShowMessage(kApplyQuestion, ql::kMbYesNo) != ql::kIdYes) return;
    // Only a list that lost its selection gets here without one; there is
    // no server to write then.
    if (selected == CB_ERR) return;

    ql::IRegistry& reg = ql::Registry();
    {
        ql::RegKeyHolder key(reg);
        if (reg.OpenKey(ql::kLocalMachine, kParametersKey, ql::kKeyWrite, key.Out()) ==
            ql::kErrorSuccess) {
            SetText128(key.Get(), "NtpServer", server + ",0x1");
            SetText128(key.Get(), "Type", "NTP");
        }
    }
    {
        char number[16];
        std::snprintf(number, sizeof number, "%d", selected + 1);
        ql::RegKeyHolder key(reg);
        if (reg.OpenKey(ql::kLocalMachine, kServersKey, ql::kKeyWrite, key.Out()) ==
            ql::kErrorSuccess) {
            SetText128(key.Get(), "", number);
            SetText128(key.Get(), number, server);
        }
    }
    {
        ql::RegKeyHolder key(reg);
        if (reg.OpenKey(ql::kLocalMachine, kServiceKey, ql::kKeyWrite, key.Out()) ==
            ql::kErrorSuccess) {
            const std::uint32_t automatic = 2;
            reg.SetValue(key.Get(), "Start", ql::kRegDword, &automatic, sizeof automatic);
        }
    }
}
