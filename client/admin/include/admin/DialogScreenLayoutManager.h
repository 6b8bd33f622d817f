// The screen layout ("Custom Salvo") manager: the logged-in user's layouts
// in a virtual list with Add, Edit, Delete and Properties. It deletes
// layouts itself (with their screens and site links) and shows a layout's
// properties read-only in CDialogScreenLayoutProperty.
#pragma once

#include <admin/ScreenLayoutStore.h>

#include <mfc/afxwin.h>
#include <uictrls/quicklist.h>

#include <vector>

// Dialogs, controls and strings of the layout dialogs.
enum : UINT {
    IDD_SCREENLAYOUT_MANAGER = 153,
    IDD_SCREENLAYOUT_PROPERTY = 155,
    IDC_SLM_LIST = 1059,
    IDC_SLM_LIST_FRAME = 1060,
    IDC_SLM_ADD = 1075,
    IDC_SLM_EDIT = 1076,
    IDC_SLM_DELETE = 1077,
    IDC_SLM_PROPERTIES = 1078,
    IDC_SLP_TAB = 1087,
    IDC_SLP_ICON = 1088,
    IDC_SLP_NAME = 1078,
    IDC_SLP_LINE = 1089,
    IDC_SLP_DESCRIPTION_LABEL = 1031,
    IDC_SLP_DESCRIPTION = 1095,
    IDC_SLP_SCREENS_LABEL = 1090,
    IDC_SLP_SCREENS = 1091,
    IDC_SLP_LIST = 1092,
    IDC_SLP_LIST_FRAME = 1093,
    IDS_SL_NO_DEVICE = 149,    // "Зарегистрированное устройство не существует."
    IDS_SL_WRONG_OWNER = 150,  // "ID пользователя неверный."
    IDS_SL_CONFIRM_DELETE = 221,  // "Вы уверены, что хотите удалить схему экрана под именем %s? "
    IDS_SL_NOT_FOUND = 313,       // "Custom Salvo нет в базе данных"
    IDS_SL_NO_LAYOUT_LIST = 342,  // "Перечень Custom Salvo нет в базе данных"
    IDS_SL_NO_SCREEN_LIST = 343,  // "База данных не содержит списка экранов."
    IDS_SL_SCREEN = 437,          // "Экран"
    IDS_SL_GENERAL_TAB = 1031,    // "Общие характеристики"
    IDS_SL_SCREENS_TAB = 1032,    // "Экраны"
    IDI_SL_CAMERA = 173,
    IDI_SL_LAYOUT = 174,
};

// Messages the manager sends itself.
#define WM_UPDATELAYOUTBUTTONS 0x475
#define WM_EDITSELECTEDLAYOUT 0x537

class CDialogScreenLayoutManager : public CDialog {
public:
    enum { IDD = IDD_SCREENLAYOUT_MANAGER };
    explicit CDialogScreenLayoutManager(CWnd* pParent = nullptr);
    ~CDialogScreenLayoutManager() override;

    std::vector<admin::tagScreenLayoutInfo> Layouts;  // the user's, in key order
    int Selected = -1;
    admin::tagLayoutListColumn Columns[2] = {};

    // Empties the list and reads the logged-in user's layouts again.
    void ReloadLayouts();
    void RefreshList();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnProperties();

    CQuickList& List() { return m_list; }

    // The open editor (it sets and clears the pointer itself).
    class CDialogAddScreenLayout* m_pEditor = nullptr;
    // The editor's saved record: appended when added, replaced when edited.
    void LayoutSaved(const admin::tagScreenLayoutInfo& layout, bool added);

protected:
    BOOL OnInitDialog() override;
    void OnDestroy();
    LRESULT OnUpdateButtons(WPARAM, LPARAM);
    LRESULT OnEditSelected(WPARAM, LPARAM);
    LRESULT OnGetItemData(WPARAM, LPARAM);
    LRESULT OnListClick(WPARAM, LPARAM);
    LRESULT OnListActivate(WPARAM, LPARAM);
    HCURSOR OnQueryDragIcon();
    void OnCloseButton();

private:
    bool SelectedValid() const { return Selected >= 0 && Selected < static_cast<int>(Layouts.size()); }
    // The checks before the editor or the property dialog opens: the user's
    // settings reload, the owner, the row and the devices to place.
    bool PrepareOpen(const admin::tagScreenLayoutInfo& layout);
    bool LayoutExists(const admin::tagScreenLayoutInfo& layout);

    CQuickList m_list;
    CImageList m_images, m_selectedImages;
    CFont m_font;

    DECLARE_MESSAGE_MAP()
};

// Whether the logged-in user has something to place on a layout: the whole
// device list for the administrators' group, the camera rights otherwise.
bool HasLayoutCameras();
