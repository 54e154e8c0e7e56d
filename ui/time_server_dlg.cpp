#include "ui/time_server_dlg.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "platform/platform.h"
#include "res/resource.h"
#include "ui/option_tree_layout.h"
#include "win/res_string.h"

namespace {

const char kServersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DateTime\\Servers";
// Choosing a server switches internet time and the time service back on
// (the tree layout's time server items): the dialog writes where those
// tweaks write back, the time type into the value tweak's key and the start
// type to the service tweak's service.
struct TimePlaces {
    const char* parametersKey = nullptr;
    const char* service = nullptr;
};
TimePlaces FindTimePlaces() {
    TimePlaces places;
    const TweakId* items = nullptr;
    const int count = TimeServerItems(&items);
    for (int i = 0; i < count; ++i) {
        if (const ql::ValueWrite* w = ql::FindRestoreWrite(items[i])) places.parametersKey = w->key;
        if (const ql::ServiceTweak* s = ql::FindServiceTweak(items[i])) places.service = s->name;
    }
    return places;
}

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

// A server's value name: a decimal number from 1 without leading zeros. Nine
// digits at most, so that the next number still fits an int. Anything else
// (the default value included) is not a server and is left alone.
int ServerNumber(const char* name, std::uint32_t length) {
    if (length == 0 || length > 9 || name[0] < '1' || name[0] > '9') return 0;
    int number = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Writes a REG_SZ value with a data length of 128 bytes: the text, its NUL
// and zeros. The caller makes sure the text fits.
bool SetText128(ql::RegKey key, const char* name, const std::string& text) {
    unsigned char data[kDataSize] = {};
    if (text.size() >= kDataSize) return false;
    std::memcpy(data, text.data(), text.size());
    return ql::Registry().SetValue(key, name, ql::kRegSz, data, kDataSize) == ql::kErrorSuccess;
}

// A string table pattern with its %s places filled in, in turn; "%%" is one
// percent sign. The patterns hold nothing else, and the program carries no
// printf for them.
std::string Filled(UINT patternId, const char* first, const char* second = "") {
    const std::string pattern = win::LoadResString(patternId);
    const char* args[] = {first, second};
    std::size_t next = 0;
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next < 2) {
            text += args[next++];
            ++i;
        } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

// What "Übernehmen" could not write, one line each, for the message that
// names them.
class Unwritten {
public:
    void Value(const char* keyPath, const char* name) {
        const std::string shown = *name ? name : win::LoadResString(IDS_DEFAULT_VALUE_NAME);
        m_text += '\n';
        m_text += Filled(IDS_VALUE_NOT_WRITTEN, shown.c_str(), keyPath);
    }
    void ServiceStart(const char* service) {
        m_text += '\n';
        m_text += Filled(IDS_SERVICE_START_NOT_WRITTEN, service);
    }
    void Tell() const {
        if (m_text.empty()) return;
        const std::string message = win::LoadResString(IDS_TIME_SERVER_NOT_WRITTEN) + m_text;
        ql::ShowMessage(message.c_str(), ql::kMbOk);
    }

private:
    std::string m_text;
};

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

bool CTimeServerDlg::OnButtonClicked(WORD id, HWND) {
    switch (id) {
        case IDC_APPLY_SERVER:
            OnApplyServer();
            return true;
        case IDC_ADD_SERVER:
            OnAddServer();
            return true;
        default:
            return false;
    }
}

bool CTimeServerDlg::OnCommand(WORD id, WORD code, HWND) {
    switch (id) {
        case IDC_SERVER_LIST:
            if (code != CBN_SELCHANGE) return false;
            OnServerSelChange();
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
    if (key.Open(ql::kLocalMachine, kServersKey, ql::kKeyRead) != ql::kErrorSuccess) return;

    // The current server's number is the default value, read by its name.
    int current = 0;
    {
        unsigned char data[kDataSize];
        std::uint32_t dataSize = kDataSize;
        std::uint32_t type = 0;
        if (reg.QueryValue(key.Get(), "", &type, data, &dataSize) == ql::kErrorSuccess)
            current = ReadDecimal(DataText(data, dataSize));
    }

    struct Server {
        int number;
        std::string text;
    };
    std::vector<Server> servers;
    for (std::uint32_t index = 0;; ++index) {
        char name[kEntryBufferSize];
        unsigned char data[kDataSize];
        std::uint32_t nameSize = kEntryBufferSize;
        std::uint32_t dataSize = kDataSize;
        std::uint32_t type = 0;
        const long rc = reg.EnumValue(key.Get(), index, name, &nameSize, &type, data, &dataSize);
        if (rc == ql::kErrorMoreData) {
            // Data that does not fit is not shown, but its number is taken:
            // an added server must not overwrite it.
            nameSize = kEntryBufferSize;
            if (reg.EnumValue(key.Get(), index, name, &nameSize, nullptr, nullptr, nullptr) ==
                ql::kErrorSuccess)
                m_highestNumber = std::max(m_highestNumber, ServerNumber(name, nameSize));
            continue;
        }
        if (rc != ql::kErrorSuccess) break;
        const int number = ServerNumber(name, nameSize);
        if (number == 0) continue;
        m_highestNumber = std::max(m_highestNumber, number);
        servers.push_back(Server{number, DataText(data, dataSize)});
    }
    std::stable_sort(servers.begin(), servers.end(),
                     [](const Server& a, const Server& b) { return a.number < b.number; });
    int selected = -1;
    for (const Server& server : servers) {
        const int position = m_cbServers.InsertString(-1, server.text.c_str());
        if (position < 0) continue;
        m_numbers.push_back(server.number);
        if (server.number == current) selected = position;
    }
    m_cbServers.SetCurSel(selected);  // no server of that number: nothing selected
}

void CTimeServerDlg::OnServerSelChange() { m_btnApply.EnableWindow(TRUE); }

void CTimeServerDlg::OnAddressChange() { m_btnAdd.EnableWindow(TRUE); }

void CTimeServerDlg::OnAddServer() {
    const std::string text = m_editAddress.GetText(kEntryBufferSize - 1);
    if (m_cbServers.InsertString(-1, text.c_str()) < 0) return;
    m_numbers.push_back(++m_highestNumber);
}

void CTimeServerDlg::OnApplyServer() {
    const int selected = m_cbServers.GetCurSel();
    const std::string server = selected == CB_ERR ? std::string() : m_cbServers.GetLBText(selected);
    // A longer name would be cut in "NtpServer": the time service would
    // then use a server nobody chose. Refuse before asking anything.
    if (server.size() > static_cast<std::size_t>(kMaxAppliedServerLength)) {
        ql::ShowMessage(win::LoadResString(IDS_SERVER_TOO_LONG).c_str(), ql::kMbOk);
        return;
    }
    if (ql::ShowMessage(win::LoadResString(IDS_TIME_SERVER_QUESTION).c_str(), ql::kMbYesNo) !=
        ql::kIdYes) {
        return;
    }
    // Only a list that lost its selection gets here without one; there is
    // no server to write then.
    if (selected < 0 || static_cast<std::size_t>(selected) >= m_numbers.size()) return;

    Unwritten unwritten;
    // One value of an open key (or of a key that would not open).
    auto write = [this, &unwritten](ql::RegKeyHolder& key, bool open, const char* keyPath,
                                    const char* name, const std::string& text) {
        if (open && SetText128(key.Get(), name, text)) {
            m_bWroteSomething = true;
        } else {
            unwritten.Value(keyPath, name);
        }
    };

    const TimePlaces places = FindTimePlaces();
    const char* parametersKey = places.parametersKey;
    ql::RegKeyHolder key(ql::Registry());
    bool open = key.Open(ql::kLocalMachine, parametersKey, ql::kKeyWrite) == ql::kErrorSuccess;
    write(key, open, parametersKey, "NtpServer", server + ",0x1");
    write(key, open, parametersKey, "Type", "NTP");
    key.Close();
    const std::string numberText = std::to_string(m_numbers[static_cast<std::size_t>(selected)]);
    const char* number = numberText.c_str();
    // Only opened: a missing key is not made here.
    open = key.Open(ql::kLocalMachine, kServersKey, ql::kKeyWrite) == ql::kErrorSuccess;
    write(key, open, kServersKey, "", number);
    write(key, open, kServersKey, number, server);
    key.Close();
    // Through the service manager, which keeps its own copy of the start
    // type: written into the registry alone, the service would stay
    // disabled until the next boot.
    const char* service = places.service;
    CServiceManager services;
    if (services.SetStartType(StartType::Auto, service)) {
        m_bWroteSomething = true;
    } else {
        unwritten.ServiceStart(service);
    }
    unwritten.Tell();
}
