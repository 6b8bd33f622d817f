// CDialog (modal and modeless, from the resource source's templates),
// value exchange (DDX_) and validation (DDV_).
#pragma once

#include <mfc/resource.h>
#include <mfc/wnd.h>

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless: creates the dialog from its template; FALSE when the template
    // is unknown or the window cannot be made.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    // From a template in memory (the message box, tests).
    BOOL CreateIndirect(const zyv::res::DlgTemplate* pTemplate, CWnd* pParentWnd = nullptr);
    BOOL InitModalIndirect(const zyv::res::DlgTemplate* pTemplate, CWnd* pParentWnd = nullptr);

    // Modal to its owner window only; returns the EndDialog result, -1 when
    // the dialog could not be made, IDABORT when the application quit.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;

    // The owner as the modal loop sees it (set by DoModal before it runs).
    HWND PreModal();
    void PostModal();

    UINT m_nIDHelp = 0;
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDTemplate = 0;
    const zyv::res::DlgTemplate* m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;

protected:
    BOOL RunModalLoop();
    BOOL m_bModalRunning = FALSE;
    INT_PTR m_nModalResult = -1;
    DECLARE_MESSAGE_MAP()

    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);

    friend struct CDialogAccess;
};

// ---- data exchange ----------------------------------------------------------------
class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate);
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    HWND PrepareCtrl(int nIDC);      // the control; fails the exchange when it is missing
    HWND PrepareEditCtrl(int nIDC);  // also marks it as the edit a DDV_ call checks
    // Tells the operator nothing more (the caller showed its box), puts the
    // focus on the last prepared control and throws the exchange's failure.
    [[noreturn]] void Fail();

    HWND m_idLastControl = HWND();
    BOOL m_bEditLastControl = FALSE;
};

// The exchange's failure (caught by UpdateData).
class CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() : CSimpleException(TRUE) {}
};
[[noreturn]] void AfxThrowUserException();

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, LONG& value);
void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value);
void DDX_Text(CDataExchange* pDX, int nIDC, short& value);
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, LPTSTR value, int nMaxLen);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value);
void DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Slider(CDataExchange* pDX, int nIDC, int& value);
void DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value);

// Validation. The limits count bytes of the UTF-8 text, the room the text
// takes in the records it is stored in.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal);
void DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxShort(CDataExchange* pDX, short value, short minVal, short maxVal);
void DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minVal, double maxVal);
void DDV_MinMaxSlider(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);

// The class library's prompts (English, as the library's own resources give them).
#define AFX_IDP_PARSE_INT 0xF110
#define AFX_IDP_PARSE_REAL 0xF113
#define AFX_IDP_PARSE_INT_RANGE 0xF114
#define AFX_IDP_PARSE_REAL_RANGE 0xF115
#define AFX_IDP_PARSE_STRING_SIZE 0xF116
#define AFX_IDP_PARSE_UINT 0xF11A

namespace zyv {

// Modal dialogs for tests: the hook is called once a modal dialog is shown
// and its loop about to run (the dialog's handle, the template id). The hook
// drives the dialog as an operator would (TypeText, ClickWindow, ...); the
// loop then runs until the dialog ends.
typedef void (*ModalDialogHook)(void* context, HWND hDlg, UINT nIDTemplate);
ModalDialogHook SetModalDialogHook(ModalDialogHook hook, void* context, void** previousContext = nullptr);

// The font a template's face maps to (a Cyrillic-capable face installed by
// the set-up script): "MS Sans Serif", "MS Shell Dlg", "Microsoft Sans
// Serif", "Tahoma", "Arial" -> Liberation Sans; "Times New Roman" ->
// Liberation Serif; "Courier New" -> Liberation Mono; others as given.
const char* MappedFontFace(const char* windowsFace);

}  // namespace zyv
