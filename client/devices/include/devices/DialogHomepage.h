// The devices the logged-in user may reach, and the web page of the selected
// one opened in the desktop's browser. Run modally by the main frame.
#pragma once

#include <devices/DeviceTableDialog.h>

enum : UINT {
    IDD_HOMEPAGE = 872,
    IDC_HP_WEBPAGE = 1538,
    IDS_HP_BAD_ADDRESS = 682,  // "Адрес устройства не годится для веб-страницы: %s"
};

class CDialogHomepage : public CDialogDeviceTable {
public:
    enum { IDD = IDD_HOMEPAGE };
    explicit CDialogHomepage(CWnd* pParent = nullptr) : CDialogDeviceTable(IDD_HOMEPAGE, pParent) {}
    // Opens the URL in the desktop's browser, else by the "http" class's command.
    void OpenWebPage(const std::string& url);
    const std::string& LastUrl() const { return m_strBaseUrl; }

protected:
    BOOL OnInitDialog() override;
    void OnSelectionChanged() override;
    void OnRowActivated() override { OnWebPage(); }
    afx_msg void OnWebPage();
    afx_msg LRESULT OnUpdateWebButton(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    std::string m_strBaseUrl;
};
