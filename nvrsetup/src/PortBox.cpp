/*
 * Shows a small dialog that edits two port numbers together and hands them back to the object that
 * owns them. SetPortOwner has to run before the dialog opens: it makes the owner read its
 * controls, then takes the ports over as the texts of the two edit fields. OnInitDialog puts those
 * texts on screen and places the box, and OnOK checks both fields before it changes anything in
 * the owner. The strings and the dialog template come from code, registered when a box is
 * constructed.
 */
#include <quorlan/PortBox.h>

#include <quorlan/NetworkPage.h>
#include <quorlan/resource.h>

#include <mfc/msgbox.h>
#include <mfc/resource.h>

#include <tuple>

void RegisterPortBoxResources() {
    using namespace zyv::res;
    // Static, so the address handed to Register stays valid after this function returns.
    static const Source source = {
        {{IDS_DEVICE_ENTER_PORT, "Please enter a port number."},
         {IDS_DEVICE_PORT_RANGE, "Please enter a port number(0 ~ 32767)."},
         {IDS_CONTROL_PORT, "Control :"},
         {IDS_STREAM_PORT, "Stream :"}},
        {{IDD_ADD_PORT2,
          "",
          DS_MODALFRAME | WS_POPUP,
          0,
          0,
          120,
          60,
          "Verdana",
          8,
          {LText("Http :", IDC_PORT2_FIRST_LABEL, 6, 8, 40, 10),
           EditText(IDC_PORT2_FIRST, 48, 6, 66, 12),
           LText("Rtsp :", IDC_PORT2_SECOND_LABEL, 6, 24, 40, 10),
           EditText(IDC_PORT2_SECOND, 48, 22, 66, 12),
           DefPushButton("OK", IDOK, 6, 40, 50, 14),
           PushButton("Cancel", IDCANCEL, 64, 40, 50, 14)}}},
    };
    // Every box constructed calls this function, and the flag limits the registration to the first
    // call.
    static bool done = false;
    if (!done) Register(&source);
    done = true;
}

namespace {

// A port text as the NVR takes it (digits only, 0 to 32767): 0 when it is
// good, else this box's string for an empty text or for any other fault.
UINT CheckDevicePort(const CString& text, LONG& value) {
    const UINT answer = CheckPortText(text, false, &value);
    if (!answer) return 0;
    return text.IsEmpty() ? IDS_DEVICE_ENTER_PORT : IDS_DEVICE_PORT_RANGE;
}

}  // namespace

CDialogAddPort2::CDialogAddPort2(CWnd* owner) : CDialog(IDD_ADD_PORT2, owner) { RegisterPortBoxResources(); }

void CDialogAddPort2::SetPortOwner(CTwoPortOwner* owner, int vendorCode, int mode) {
    m_pOwner = owner;
    m_nVendorCode = vendorCode;
    m_nMode = mode;
    if (!owner) return;
    owner->PortsFromControls();
    // Tested after PortsFromControls, which may have changed the text. An empty text leaves both
    // fields as they were instead of showing numbers the user never entered.
    if (!owner->m_strPortText.IsEmpty()) {
        m_strFirst.Format("%d", static_cast<int>(owner->m_nPort));
        m_strSecond.Format("%d", static_cast<int>(owner->m_nPort2));
    }
}

BOOL CDialogAddPort2::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_nVendorCode == 10) {
        CString s;
        s.LoadString(IDS_CONTROL_PORT);
        SetDlgItemText(IDC_PORT2_FIRST_LABEL, s);
        s.LoadString(IDS_STREAM_PORT);
        SetDlgItemText(IDC_PORT2_SECOND_LABEL, s);
        // These values replace whatever SetPortOwner took from the owner, so the step must come
        // before the texts go into the controls.
        if (m_nMode == 1) {
            m_strFirst = "5920";
            m_strSecond = "5921";
        }
    }
    SetDlgItemText(IDC_PORT2_FIRST, m_strFirst);
    SetDlgItemText(IDC_PORT2_SECOND, m_strSecond);
    if (m_pOwner) {
        const CRect field = m_pOwner->PortFieldScreenRect();
        CRect own;
        GetWindowRect(&own);
        // The box opens directly below the owner's port field, left edges aligned, in screen
        // coordinates. SWP_NOSIZE makes the width and height arguments irrelevant.
        SetWindowPos(nullptr, field.left, field.bottom, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOSIZE);
    }
    if (CWnd* first = GetDlgItem(IDC_PORT2_FIRST)) first->SetFocus();
    // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
    // default control.
    return FALSE;
}

void CDialogAddPort2::OnOK() {
    GetDlgItemText(IDC_PORT2_FIRST, m_strFirst);
    GetDlgItemText(IDC_PORT2_SECOND, m_strSecond);
    LONG first = 0, second = 0;
    // The first faulty field gets a message and the focus, and the box stays open. The owner is
    // written after the loop, so with "80" and "70000" it keeps both of its old ports.
    for (const auto& [id, text, value] : {std::tuple<UINT, const CString*, LONG*>{IDC_PORT2_FIRST, &m_strFirst, &first},
                                          {IDC_PORT2_SECOND, &m_strSecond, &second}}) {
        const UINT problem = CheckDevicePort(*text, *value);
        if (!problem) continue;
        CString message, title;
        message.LoadString(problem);
        title.LoadString(IDS_PROGRAM_TITLE);
        ::MessageBox(GetSafeHwnd(), message, title, MB_OK | MB_ICONWARNING);
        if (problem == IDS_DEVICE_ENTER_PORT) SetDlgItemText(id, "");
        if (CWnd* edit = GetDlgItem(id)) edit->SetFocus();
        return;
    }
    if (m_pOwner) {
        m_pOwner->m_nPort = first;
        m_pOwner->m_nPort2 = second;
        m_pOwner->m_strPortText.Format("%s, %s", m_strFirst.GetString(), m_strSecond.GetString());
        m_pOwner->PortsToControls();
    }
    EndDialog(IDOK);
}
