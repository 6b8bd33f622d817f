// Tulverin: edits one DVR's settings through the STW configuration control
// hosted in its dialog: it connects, offers the pages of the DVR's model,
// fetches each page's block when the page is first shown, and on Save sends
// the loaded pages' blocks back, applies them and ends.
#pragma once

#include <tulverin/Pages.h>

#include <mfc/afxwin.h>
#include <mfc/app.h>
#include <mfc/ctlsite.h>
#include <mfc/dialog.h>
#include <win/oleauto.h>

#include <memory>
#include <string>
#include <vector>

namespace tulverin {

extern const CLSID CLSID_STWConfigCtrl;  // {17A7F731-C9EC-461C-B813-2F42A1BB58EB}

// Dispatch ids of the control's methods and property, and of its events.
enum StwDispid : DISPID {
    DISPID_CONNECT2 = 1,
    DISPID_CONNECT = 2,
    DISPID_DISCONNECT = 4,
    DISPID_REQUESTSETUP = 5,
    DISPID_SENDSETUP = 6,
    DISPID_APPLYSETUP = 7,
    DISPID_MODELCODE = 8,
};
enum StwEvent : DISPID {
    EVENT_ONCONNECTED = 1,
    EVENT_ONDISCONNECTED = 2,
    EVENT_ONSETUPRECEIVED = 3,
};

// Control ids of the main dialog.
enum : UINT {
    IDC_PAGE_AREA = 1021,
    IDC_BUTTON_SCREEN = 1000,
    IDC_BUTTON_EVENT = 1002,
    IDC_BUTTON_LINK = 1003,
    IDC_BUTTON_SYSTEM = 1004,
    IDC_BUTTON_WEB = 1012,
    IDC_BUTTON_SAVE = 1011,
    IDC_BUTTON_CLOSE = 1010,
    IDC_STW_CONTROL = 1013,
};
constexpr UINT kConnectTimer = 102;

// The connection settings.
struct ConnectSettings {
    int nKind = 1;  // 2: Connect2, any other: Connect
    WORD wPort = 4000;
    std::string strAddress[3];  // slots of kind 1, 2 and any other
    std::string strUser = "admin";
    std::string strPassword;
    const std::string& Address() const { return strAddress[nKind == 1 ? 0 : nKind == 2 ? 1 : 2]; }
};

// The defaults: registry values "Address", "User" and "Password" under
// HKEY_LOCAL_MACHINE "SOFTWARE\Weskomar\Weskomar CMS\Tulverin", or the
// shipped ones (kind 1, port 4000, 192.168.1.100, "admin", "40592637").
ConnectSettings DefaultSettings();
// The arguments after the program's name: kind, port, address, user and
// password when a first one is present (a missing later one keeps its default).
ConnectSettings ParseArguments(const std::vector<std::string>& args);

// The wrapper of the hosted control: every call goes through InvokeHelper.
class ROVORazuzi : public CWnd {
public:
    short Connect2(LPCTSTR address, short port, LPCTSTR user, LPCTSTR password, short option);
    short Connect(LPCTSTR address, short port, LPCTSTR user, LPCTSTR password, short option);
    short Disconnect();
    short RequestSetup(short type);
    short SendSetup(short type, VARIANT* data);
    void ApplySetup();
    short GetModelCode();
};

class CTulverinDlg : public CDialog {
public:
    enum { IDD = 102, IDI_PROGRAM = 128 };
    CTulverinDlg(ConnectSettings settings, CWnd* parent = nullptr);
    ~CTulverinDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}

    CSetupPage* CurrentPage() const { return m_pCurrent; }
    CSetupPage* Page(int type);
    bool FourPages() const { return m_wModelCode > 0x8000; }
    WORD ModelCode() const { return m_wModelCode; }

    // The handlers, public for the tests that drive them.
    void OnConnected();
    void OnDisconnected(short reason);
    void OnSetupReceived(short type, std::vector<BYTE> data);
    void ShowPage(int type);
    void OnSave();
    void OnCloseButton();

    SetupBlocks m_blocks;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnClose();
    afx_msg void OnScreen() { ShowPage(BLOCK_SCREEN); }
    afx_msg void OnEvent() { ShowPage(BLOCK_EVENT); }
    afx_msg void OnLink() { ShowPage(BLOCK_LINK); }
    afx_msg void OnSystem() { ShowPage(BLOCK_SYSTEM); }
    afx_msg void OnWeb() { ShowPage(BLOCK_WEB); }
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()

private:
    bool LinkRejects();
    void DestroyPages();
    void SendBlock(int type, const std::vector<BYTE>& block);
    void EnableButton(UINT id, bool show, bool enable);

    ConnectSettings m_settings;
    ROVORazuzi m_ctrl;
    WORD m_wModelCode = 0;
    std::vector<std::unique_ptr<CSetupPage>> m_pages;
    CSetupPage* m_pCurrent = nullptr;
    HICON m_hIcon = nullptr;
};

class CTulverinApp : public CWinApp {
public:
    CTulverinApp() : CWinApp("Tulverin") {}
    BOOL InitInstance() override;
    std::vector<std::string> m_args;
};

void RegisterTulverinResources();

}  // namespace tulverin
