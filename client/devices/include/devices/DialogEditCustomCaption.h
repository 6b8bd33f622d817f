// The editor of the four custom captions that label the device fields
// Notes1 to Notes4 (and the last four columns of the device lists).
#pragma once

#include <mfc/afxwin.h>

enum : UINT {
    IDD_EDIT_CUSTOM_CAPTION = 147,
    IDC_CAPTION_1 = 1044,
    IDC_CAPTION_2 = 1046,
    IDC_CAPTION_3 = 1048,
    IDC_CAPTION_4 = 1050,
    IDS_ENTER_CAPTION = 203,  // "Введите подпись пользователя."
    IDS_NO_CAPTIONS = 304,
};

class CDialogEditCustomCaption : public CDialog {
public:
    CDialogEditCustomCaption();

    // The application's caption cache read again from CustomCaption (the
    // application's own loader: key order, at most four rows; 304 when the
    // table is empty).
    static BOOL LoadCustomCaptions();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Checks the four texts, writes them in one transaction and refreshes the
    // cache; a failed write keeps the dialog open with what was typed.
    void OnOK() override;

private:
    void ShowCustomCaptions();
    CString m_strCaption[4];
};
