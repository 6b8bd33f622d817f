// CDialogAddPort2: the small box in which the device dialogs take the two
// ports of a vendor that uses a pair (HTTP and RTSP, or control and stream),
// opened below the owner's port field.
#pragma once

#include <mfc/afxwin.h>
#include <mfc/cstring.h>
#include <mfc/dialog.h>
#include <win/types.h>

#define IDD_ADD_PORT2 474
#define IDC_PORT2_FIRST 1181
#define IDC_PORT2_SECOND 1182
#define IDC_PORT2_FIRST_LABEL 1218
#define IDC_PORT2_SECOND_LABEL 1219

// What the box needs of the device dialog that opens it.
class CTwoPortOwner {
public:
    virtual ~CTwoPortOwner() = default;
    virtual void PortsFromControls() = 0;  // the owner's controls into its values
    virtual void PortsToControls() = 0;    // and back
    virtual CRect PortFieldScreenRect() = 0;
    LONG m_nPort = 0;
    LONG m_nPort2 = 0;
    CString m_strPortText;
};

class CDialogAddPort2 : public CDialog {
public:
    explicit CDialogAddPort2(CWnd* owner);
    // mode 1 for the add and quick add dialogs, 2 for the edit dialog.
    void SetPortOwner(CTwoPortOwner* owner, int vendorCode, int mode);

    CString m_strFirst = "80";
    CString m_strSecond = "554";

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CTwoPortOwner* m_pOwner = nullptr;
    int m_nVendorCode = 0;
    int m_nMode = 0;
};

void RegisterPortBoxResources();
