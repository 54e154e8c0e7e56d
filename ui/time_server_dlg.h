// The dialog that chooses the internet time server of the Windows time
// service and lets the user add servers to the choice. The servers are the
// values named 1, 2, ... under DateTime\Servers, the default value names the
// current one. "Übernehmen" writes the choice there and for the time service
// and sets the service to start automatically through the service manager;
// whatever of that could not be written it names in one message. OK and
// Abbrechen just close it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "win/controls.h"
#include "win/dialog.h"

class CTimeServerDlg : public win::CDialog {
public:
    explicit CTimeServerDlg(HWND parent = nullptr);

    // Registry data, the edit's text and a list entry each fit 128 bytes.
    static constexpr int kEntryBufferSize = 128;
    // The longest server name that still fits, with ",0x1" and its NUL,
    // into the 128 bytes of "NtpServer"; a longer one is not applied.
    static constexpr int kMaxAppliedServerLength = 123;

    // Whether "Übernehmen" wrote anything while the dialog was open.
    bool WroteSomething() const { return m_bWroteSomething; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;
    bool OnButtonClicked(WORD id, HWND button) override;
    bool OnCommand(WORD id, WORD code, HWND control) override;

    void FillServerList();
    void OnServerSelChange();
    void OnAddressChange();
    void OnAddServer();
    void OnApplyServer();

    win::CButton m_btnAdd;
    win::CEdit m_editAddress;
    win::CButton m_btnApply;
    win::CComboBox m_cbServers;

private:
    // The value name, as a number, of each list entry by position; an added
    // entry gets the next number above every one the key holds.
    std::vector<int> m_numbers;
    int m_highestNumber = 0;
    bool m_bWroteSomething = false;
};
