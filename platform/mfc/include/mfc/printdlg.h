// The print dialog: the operator picks a printer (and the number of copies)
// before a job; the chosen printer's context is made for the caller.
//
// Drawn with the toolkit's own print dialog, modal to its owner. Tests
// answer it through a hook instead, as they do file dialogs and message
// boxes. The printers offered are the configured ones and, while
// ZYV_PRINT_TO_PDF names a file, "PDF" (the file).
#pragma once

#include <mfc/dialog.h>
#include <mfc/gdi.h>

#include <string>
#include <vector>

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_RETURNDC 0x00000100u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000u
#define PD_HIDEPRINTTOFILE 0x00100000u
#define DM_COPIES 0x00000100u

class CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                          PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;  // frees a printer context the caller left with it

    // IDOK once a printer is chosen (its context made unless the dialog is
    // for the set-up only), IDCANCEL on Cancel, when no printer exists or
    // when the chosen printer's context cannot be made.
    INT_PTR DoModal() override;
    // The chosen printer's context (m_pd.hDC); it stays the dialog's and goes
    // with it, so a CDC that attaches it detaches it before the dialog ends.
    HDC GetPrinterDC() const { return m_pd.hDC; }
    CString GetDeviceName() const { return CString(m_devMode.dmDeviceName); }
    int GetCopies() const { return m_devMode.dmCopies; }
    DEVMODE* GetDevMode() { return &m_devMode; }

    PRINTDLG m_pd{};

private:
    DEVMODE m_devMode{};
    CDC m_dc;
    std::string m_outputFile;  // a printer that writes a file (the drawn dialog's "print to file")
};

namespace zyv {

// What a test answers for a print dialog: which printer (one of printers,
// by name) and how many copies, or false for Cancel.
struct PrintDialogRequest {
    std::vector<std::string> printers;  // as offered, the default first
    DWORD flags;
    BOOL setupOnly;
};
struct PrintDialogAnswer {
    std::string printer;
    int copies = 1;
};
typedef bool (*PrintDialogHook)(void* context, const PrintDialogRequest& request, PrintDialogAnswer& answer);
PrintDialogHook SetPrintDialogHook(PrintDialogHook hook, void* context, void** previousContext = nullptr);

// The printers a print dialog offers, the default first; empty when none.
std::vector<std::string> AvailablePrinters();

}  // namespace zyv
