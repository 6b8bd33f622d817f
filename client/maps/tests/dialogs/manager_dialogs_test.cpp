// The map manager and its group and layer dialogs on a fresh installation,
// driven as an administrator would: a group of two layers added, checked,
// renamed and deleted, with the messages that keep a dialog open.
#include "../../../shell/tests/core/core_fixture.h"

#include <maps/DialogMapGroup.h>
#include <maps/DialogMapGroupManager.h>
#include <maps/MapsResource.h>

#include <mfc/msgbox.h>
#include <zyvtest/ModalScript.h>

#include <cstdlib>
#include <string>

namespace {

using coretest::CoreTest;
using zyvtest::ModalScript;

// Replaces the whole text in one call, so "17" reaches the dialog without passing through "1" as
// it would with keystrokes.
void Type(CWnd& dlg, UINT id, const char* text) { dlg.SetDlgItemText(id, text); }
// SendMessage returns when the handler has run. If the command opens a modal dialog, its scripted
// step is over by then, so the caller can check the result on the next line.
void Press(CWnd& dlg, UINT id) { dlg.SendMessage(WM_COMMAND, id, 0); }
// Both tests are needed: a modal dialog that has ended can still own a hidden window while its
// scripted step is running.
bool Open(CWnd& dlg) { return ::IsWindow(dlg.m_hWnd) && ::IsWindowVisible(dlg.m_hWnd); }
// A control the dialog lacks counts as disabled, so a false result does not prove that the button
// exists.
bool Enabled(CWnd& dlg, UINT id) { return dlg.GetDlgItem(id) && dlg.GetDlgItem(id)->IsWindowEnabled(); }
// Sends the dialog the list's notification with a zero-based row; no mouse input reaches the list
// itself. The hit record may live on the stack because SendMessage returns after it was handled.
void Click(CWnd& dlg, int row, bool twice = false) {
    CQuickList::CListHitInfo hit{row, 0};
    dlg.SendMessage(twice ? WM_QUICKLIST_DBLCLK : WM_QUICKLIST_CLICK, 0, reinterpret_cast<LPARAM>(&hit));
}
// The variable holds the path of the PNG to write; when it is unset nothing happens. Pending
// events are pumped first so that the window can paint before it is grabbed.
void GrabIfAsked(CWnd& dlg, const char* variable) {
    if (const char* keep = std::getenv(variable)) {
        zyv::PumpUiEvents();
        EXPECT_TRUE(zyv::GrabWindowToPng(dlg.m_hWnd, keep));
    }
}

// The layer dialog for the clicked row: name, description, layout item.
ModalScript::Step Layer(const char* name, int layoutItem) {
    // Captured by value because the step runs after Layer has returned. For the name this copies
    // just the pointer, so pass a literal or text that outlives the script.
    return [=](CDialog& dlg) {
        Type(dlg, IDC_MG_NAME, name);
        Type(dlg, IDC_MG_DESCRIPTION, "план");
        // CB_SETCURSEL sends no selection-change notification, so the dialog has to read the box
        // itself. Item 1 is stored as LayoutSize 2, item 0 as LayoutSize 1.
        dlg.SendDlgItemMessage(IDC_ML_LAYOUT, CB_SETCURSEL, layoutItem, 0);
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    };
}

class MapManager : public CoreTest {
protected:
    // Reads the rows back from the database, so the checks do not rest on what the dialogs hold in
    // memory.
    std::vector<tagMapGroupLayerInfo> Layers(LONG group) {
        std::vector<tagMapGroupLayerInfo> layers;
        EXPECT_TRUE(mapstore::LoadGroupLayers(&Db(), group, layers));
        return layers;
    }
};

TEST_F(MapManager, AGroupOfTwoLayersIsAddedRenamedAndDeleted) {
    CDialogMapGroupManager manager;
    // Created modeless, so the test body can press its buttons and look at it in between; the
    // dialogs it opens are modal and are driven by the script.
    ASSERT_TRUE(manager.Create(CDialogMapGroupManager::IDD, nullptr));
    manager.ShowWindow(SW_SHOW);
    EXPECT_TRUE(manager.MapGroups.empty());
    EXPECT_TRUE(Enabled(manager, IDC_MGM_ADD));
    EXPECT_TRUE(Enabled(manager, IDOK));
    EXPECT_FALSE(Enabled(manager, IDC_MGM_EDIT));
    EXPECT_FALSE(Enabled(manager, IDC_MGM_DELETE));

    ModalScript script;
    // A step must be registered before the press that opens its dialog, because that press does
    // not return until the dialog is closed.
    script.On(CDialogAddMapGroup::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddMapGroup&>(d);
        // The box is announced first, since it appears inside the Press. Name and layouts are both
        // missing here, and the name is asked for first.
        boxes_->Expect("Введите имя группы.", IDOK);
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        Type(dlg, IDC_MG_NAME, "Здание");
        Type(dlg, IDC_MG_DESCRIPTION, "главный корпус");
        boxes_->Expect("Введите номер (1-16)", IDOK);
        // 17 is above the limit of 16: the message comes as soon as the text changes, and
        // LayerCount keeps its 1. The valid 2 then takes effect at once and gives the list two
        // rows.
        Type(dlg, IDC_MG_COUNT, "17");
        EXPECT_EQ(1, dlg.LayerCount);
        Type(dlg, IDC_MG_COUNT, "2");
        EXPECT_EQ(2, dlg.LayerCount);
        EXPECT_EQ(2, dlg.List().GetItemCount());
        EXPECT_FALSE(Enabled(dlg, IDC_MG_LAYER_SETTINGS));
        boxes_->Expect("Установите все схемы", IDOK);
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        // Row 1 by a click and the button, row 2 by a double click; a name
        // another slot has is refused with the group-name message.
        Click(dlg, 0);
        EXPECT_TRUE(Enabled(dlg, IDC_MG_LAYER_SETTINGS));
        Press(dlg, IDC_MG_LAYER_SETTINGS);
        Click(dlg, 1, true);
        GrabIfAsked(dlg, "ZYV_MAPGROUP_PNG");
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    // Two steps for the same dialog id are used in the order they were added: this one for the
    // first row, the next one for the second.
    script.On(CDialogLayerSettings::IDD, Layer("Этаж", 1));
    script.On(CDialogLayerSettings::IDD, [&](CDialog& dlg) {
        boxes_->Expect("Имя группы уже используется.", IDOK);
        Type(dlg, IDC_MG_NAME, "Этаж");
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        boxes_->Expect("Введите имя слоя.", IDOK);
        Type(dlg, IDC_MG_NAME, "");
        Press(dlg, IDOK);
        ASSERT_TRUE(Open(dlg));
        // Runs the common step on the dialog that is still open, to close it with a free name.
        Layer("Подвал", 0)(dlg);
    });
    Press(manager, IDC_MGM_ADD);
    ASSERT_EQ(1u, manager.MapGroups.size());
    // A copy, because the edit and the delete below change the list while the id is still needed
    // to read the layers.
    const tagMapGroupInfo group = manager.MapGroups[0];
    EXPECT_STREQ("Здание", group.Name);
    EXPECT_STREQ("главный корпус", group.Description);
    EXPECT_EQ(2, group.LayerCount);
    EXPECT_EQ(1, manager.List().GetItemCount());
    std::vector<tagMapGroupLayerInfo> layers = Layers(group.MapGroupID);
    ASSERT_EQ(2u, layers.size());
    EXPECT_STREQ("Этаж", layers[0].Name);
    EXPECT_EQ(2, layers[0].LayoutSize);
    // LastLayer marks the end of the group: 0 for the first of two layers, 1 for the second.
    // LayerNumber counts from 1.
    EXPECT_EQ(0, layers[0].LastLayer);
    EXPECT_STREQ("Подвал", layers[1].Name);
    EXPECT_EQ(1, layers[1].LayoutSize);
    EXPECT_EQ(1, layers[1].LastLayer);
    EXPECT_EQ(2, layers[1].LayerNumber);

    // A second group with the same name is refused; cancelling stores nothing.
    script.On(CDialogAddMapGroup::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddMapGroup&>(d);
        Type(dlg, IDC_MG_NAME, "Здание");
        // Sets the layout directly in the slot, without the layer dialog, so that the name is the
        // one thing left to stop OK.
        dlg.Slots[0].LayoutSize = 1;
        boxes_->Expect("Имя группы уже используется.", IDOK);
        Press(dlg, IDOK);
        EXPECT_TRUE(Open(dlg));
    });
    Press(manager, IDC_MGM_ADD);
    EXPECT_EQ(1u, manager.MapGroups.size());
    EXPECT_EQ(1, CountRows<CRSMapGroup>(""));

    // Edit: the count stays, an emptied layer name is saved as "Layer 2".
    Click(manager, 0);
    EXPECT_EQ(CString("Здание"), manager.SelectedName);
    EXPECT_TRUE(Enabled(manager, IDC_MGM_EDIT));
    // Editing reuses the dialog of Add; the caption and the locked count tell the two uses apart.
    script.On(CDialogAddMapGroup::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogAddMapGroup&>(d);
        CString caption;
        dlg.GetWindowText(caption);
        EXPECT_EQ(CString("Изменить группу карт"), caption);
        EXPECT_FALSE(Enabled(dlg, IDC_MG_COUNT));
        EXPECT_EQ(2, dlg.List().GetItemCount());
        EXPECT_EQ(CString("Этаж"), dlg.Slots[0].Name);
        Type(dlg, IDC_MG_NAME, "Корпус");
        // Emptied in the slot itself, because the layer dialog refuses an empty name. The slot
        // with index 1 then gets the number 2 in its substitute name.
        dlg.Slots[1].Name.Empty();
        Press(dlg, IDOK);
        EXPECT_FALSE(Open(dlg));
    });
    Click(manager, 0, true);
    EXPECT_STREQ("Корпус", manager.MapGroups[0].Name);
    EXPECT_EQ(CString("Корпус"), manager.SelectedName);
    std::vector<tagMapGroupInfo> stored;
    ASSERT_TRUE(mapstore::LoadMapGroups(&Db(), 1, 1, stored));
    ASSERT_EQ(1u, stored.size());
    EXPECT_STREQ("Корпус", stored[0].Name);
    layers = Layers(group.MapGroupID);
    EXPECT_STREQ("Layer 2", layers[1].Name);
    EXPECT_EQ(1, layers[1].LayoutSize);

    // The properties show the stored names read-only.
    EXPECT_TRUE(Enabled(manager, IDC_MGM_PROPERTIES));
    script.On(CDialogMapGroupProperty::IDD, [&](CDialog& d) {
        auto& dlg = static_cast<CDialogMapGroupProperty&>(d);
        CString text;
        dlg.GetDlgItemText(IDC_MGP_NAME, text);
        EXPECT_EQ(CString("Корпус"), text);
        dlg.GetDlgItemText(IDC_MGP_COUNT, text);
        EXPECT_EQ(CString("2"), text);
        EXPECT_EQ(2, dlg.List().GetItemCount());
        EXPECT_EQ(CString("Layer 2"), dlg.Slots[1].Name);
        EXPECT_EQ(2, dlg.Slots[0].LayoutSize);
        GrabIfAsked(dlg, "ZYV_MAPPROPERTY_PNG");
    });
    Press(manager, IDC_MGM_PROPERTIES);

    // Delete: Cancel keeps it, OK removes the group and its layers.
    boxes_->Expect("Вы действительно хотите удалить имя группы карт Корпус?", IDCANCEL);
    Press(manager, IDC_MGM_DELETE);
    EXPECT_EQ(1u, manager.MapGroups.size());
    Click(manager, 0);
    // Part of the question's text is enough to match it.
    boxes_->Expect("Корпус", IDOK);
    Press(manager, IDC_MGM_DELETE);
    EXPECT_TRUE(manager.MapGroups.empty());
    EXPECT_EQ(0, manager.List().GetItemCount());
    EXPECT_EQ(0, CountRows<CRSMapGroup>(""));
    EXPECT_EQ(0, CountRows<CRSMapGroupLayer>(""));
    EXPECT_FALSE(Enabled(manager, IDC_MGM_EDIT));
}

TEST_F(MapManager, OnlyTheLoggedInUsersGroupsAreListed) {
    tagMapGroupInfo g;
    std::strcpy(g.Name, "Чужая");
    g.LayerCount = 1;
    // The two inserts differ in the user, the third argument: 2 here, and 1, the logged-in user,
    // below.
    ASSERT_NE(0, mapstore::InsertMapGroupWithLayers(&Db(), 1, 2, g, {}));
    std::strcpy(g.Name, "Своя");
    ASSERT_NE(0, mapstore::InsertMapGroupWithLayers(&Db(), 1, 1, g, {}));
    CDialogMapGroupManager manager;
    ASSERT_TRUE(manager.Create(CDialogMapGroupManager::IDD, nullptr));
    ASSERT_EQ(1u, manager.MapGroups.size());
    EXPECT_STREQ("Своя", manager.MapGroups[0].Name);
    EXPECT_EQ(1, manager.List().GetItemCount());
    // Only the case of the first letter differs, and 0 means that no group was found.
    EXPECT_EQ(0, manager.FindMapGroupId("своя")) << "names are compared exactly";
}

// Stands in for the main frame: counts the notices that maps changed.
class Frame : public CDialog {
public:
    // The layer dialog's template merely lends this window a resource to be created from; what the
    // test needs is the message map.
    Frame() : CDialog(CDialogLayerSettings::IDD) {}
    int notices = 0;
    afx_msg LRESULT OnMaps(WPARAM, LPARAM) {
        ++notices;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Frame, CDialog)
ON_MESSAGE(WM_MAPSETTINGSCHANGED, OnMaps)
END_MESSAGE_MAP()

TEST_F(MapManager, OkTellsTheFrameAndEscapeDoesNot) {
    Frame frame;
    ASSERT_TRUE(frame.Create(CDialogLayerSettings::IDD, nullptr));
    // Kept to be put back at the end: the frame is a local object, and the application must not
    // keep a pointer to it after the test.
    CWnd* before = coretest::App().m_pMainWnd;
    coretest::App().m_pMainWnd = &frame;
    {
        CDialogMapGroupManager manager;
        ASSERT_TRUE(manager.Create(CDialogMapGroupManager::IDD, nullptr));
        Press(manager, IDCANCEL);
    }
    EXPECT_EQ(0, frame.notices);
    {
        CDialogMapGroupManager manager;
        ASSERT_TRUE(manager.Create(CDialogMapGroupManager::IDD, nullptr));
        Press(manager, IDOK);
    }
    // The count is the total of both managers, so the one closed with Cancel has added nothing.
    EXPECT_EQ(1, frame.notices);
    coretest::App().m_pMainWnd = before;
}

}  // namespace
