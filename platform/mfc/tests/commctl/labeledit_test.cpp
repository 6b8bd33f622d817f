// Editing item labels in place: the parent asked first (and able to refuse),
// Enter or a loss of focus ending with the text, Escape with none, the text
// kept only when the parent accepts it; F2 starts it from the keyboard. For
// list and tree controls alike.
#include "commctl_fixture.h"

#include <mfc/treectrl.h>

namespace {

using namespace zyv::res;

// Each test drives a real in-place editor and compares two records: what the parent was told and
// what the control kept. The fixture hangs a lambda on the recording dialog, whose OnNotify calls
// it for each notification other than LVN_GETDISPINFO. The lambda copies begin and end label
// notifications into edits and replies from refuseRow and acceptEnd. Tests therefore set those two
// members first, start an edit, type or move the focus, pump events, and only then read edits and
// the item text.
constexpr UINT kEditList = 120;
constexpr UINT kEditTree = 121;

// Both controls carry their EDITLABELS style, without which labels cannot be edited. The OK button
// also serves as the place the focus moves to when a test ends an edit by leaving it.
const DlgTemplate& EditDialog() {
    static const DlgTemplate t{
        320,
        "Имена",
        WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        300,
        160,
        "MS Sans Serif",
        8,
        {Control("", kEditList, WC_LISTVIEW, LVS_REPORT | LVS_EDITLABELS | LVS_SINGLESEL | WS_TABSTOP, 7, 7, 140, 120),
         Control("", kEditTree, WC_TREEVIEW, TVS_HASBUTTONS | TVS_EDITLABELS | WS_TABSTOP, 153, 7, 140, 120),
         DefPushButton("OK", IDOK, 243, 140, 50, 14)}};
    return t;
}

// A copy taken while the notification is being handled, as the text pointer need not outlive it.
// hasText keeps a null text (cancelled) apart from an empty one, since both give an empty string
// in text.
struct Edit {
    UINT code;
    // The row for the list; for the tree 1 means cam and 0 any other item.
    int item;
    bool hasText;
    std::string text;
    LPARAM param;
};

class LabelEditTest : public cctest::CommCtlTest {
protected:
    void SetUp() override {
        CommCtlTest::SetUp();
        ASSERT_TRUE(dlg.CreateIndirect(&EditDialog()));
        ASSERT_TRUE(list.SubclassDlgItem(kEditList, &dlg));
        ASSERT_TRUE(tree.SubclassDlgItem(kEditTree, &dlg));
        list.InsertColumn(0, "Камера", LVCFMT_LEFT, 130);
        const char* names[] = {"Вход", "Склад", "Офис"};
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, names[i]);
            list.SetItemData(i, static_cast<DWORD_PTR>(700 + i));
        }
        site = tree.InsertItem("Объект");
        cam = tree.InsertItem("Двор", site);
        tree.SetItemData(cam, 77);
        tree.Expand(site, TVE_EXPAND);
        // A non-zero reply ends OnNotify at once with that result; 0 lets the notification go on
        // to CDialog.
        dlg.answer = [this](NMHDR* h) -> LRESULT {
            switch (h->code) {
            case LVN_BEGINLABELEDIT:
            case LVN_ENDLABELEDIT: {
                auto* di = reinterpret_cast<NMLVDISPINFO*>(h);
                edits.push_back({h->code, di->item.iItem, di->item.pszText != nullptr,
                                 di->item.pszText ? di->item.pszText : "", di->item.lParam});
                // The two replies have opposite senses: TRUE at the begin forbids the edit, TRUE
                // at the end keeps the text. With refuseRow 1, rows 0 and 2 open an editor and row
                // 1 does not.
                if (h->code == LVN_BEGINLABELEDIT) return di->item.iItem == refuseRow ? TRUE : FALSE;
                return acceptEnd ? TRUE : FALSE;
            }
            case TVN_BEGINLABELEDIT:
            case TVN_ENDLABELEDIT: {
                auto* di = reinterpret_cast<NMTVDISPINFO*>(h);
                edits.push_back({h->code, di->item.hItem == cam ? 1 : 0, di->item.pszText != nullptr,
                                 di->item.pszText ? di->item.pszText : "", di->item.lParam});
                if (h->code == TVN_BEGINLABELEDIT) return FALSE;
                return acceptEnd ? TRUE : FALSE;
            }
            default: return 0;
            }
        };
        dlg.ShowWindow(SW_SHOW);
        zyv::PumpUiEvents();
    }
    void TearDown() override {
        // Notifications sent while the windows are taken down no longer reach the lambda, which
        // writes to this fixture.
        dlg.answer = nullptr;
        tree.UnsubclassWindow();
        list.UnsubclassWindow();
        dlg.DestroyWindow();
        CommCtlTest::TearDown();
    }
    static std::string TextOf(CWnd* w) {
        CString s;
        w->GetWindowText(s);
        return s.GetString();
    }

    cctest::CRecordingDlg dlg;
    CListCtrl list;
    CTreeCtrl tree;
    HTREEITEM site{}, cam{};
    std::vector<Edit> edits;
    // Consulted for the list only; the tree's begin is allowed for every item.
    int refuseRow = 1;
    bool acceptEnd = true;
};

TEST_F(LabelEditTest, ListLabelsEditedAcceptedRefusedAndCancelled) {
    CEdit* e = list.EditLabel(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(list.GetEditControl(), e);
    EXPECT_EQ(TextOf(e), "Вход");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].code, static_cast<UINT>(LVN_BEGINLABELEDIT));
    EXPECT_EQ(edits[0].text, "Вход");
    EXPECT_EQ(edits[0].param, 700);
    // The whole text is selected: typing replaces it; Enter ends with it.
    HWND eh = e->m_hWnd;
    ASSERT_TRUE(zyv::TypeText(eh, "Главный вход"));
    ASSERT_TRUE(zyv::PressKey(eh, VK_RETURN));
    zyv::PumpUiEvents();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].code, static_cast<UINT>(LVN_ENDLABELEDIT));
    EXPECT_TRUE(edits[1].hasText);
    EXPECT_EQ(edits[1].text, "Главный вход");
    EXPECT_EQ(edits[1].param, 700);
    EXPECT_STREQ(list.GetItemText(0, 0), "Главный вход");
    // Checked through the handle saved before Enter, since e may no longer be usable once the edit
    // has ended.
    EXPECT_FALSE(::IsWindow(eh));
    EXPECT_EQ(list.GetEditControl(), nullptr);

    // The parent refuses row 1: no editor.
    edits.clear();
    EXPECT_EQ(list.EditLabel(1), nullptr);
    // The one entry is the begin; a refused edit sends no end.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(list.GetEditControl(), nullptr);

    // F2 on the focused row; Escape ends without a text and nothing changes.
    edits.clear();
    // The change notifications this causes fall to the lambda's default case, so edits stays empty
    // until F2.
    list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.SetFocus();
    ASSERT_TRUE(zyv::PressKey(list.m_hWnd, VK_F2));
    zyv::PumpUiEvents();
    CEdit* f2 = list.GetEditControl();
    ASSERT_NE(f2, nullptr);
    ASSERT_TRUE(zyv::TypeText(f2->m_hWnd, "Бухгалтерия"));
    ASSERT_TRUE(zyv::PressKey(f2->m_hWnd, VK_ESCAPE));
    zyv::PumpUiEvents();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[1].item, 2);
    EXPECT_FALSE(edits[1].hasText);
    EXPECT_STREQ(list.GetItemText(2, 0), "Офис");

    // A text the parent does not accept is not kept; a loss of focus ends
    // the edit with the text.
    acceptEnd = false;
    edits.clear();
    CEdit* again = list.EditLabel(2);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(zyv::TypeText(again->m_hWnd, "Архив"));
    dlg.GetDlgItem(IDOK)->SetFocus();
    zyv::PumpUiEvents();
    ASSERT_EQ(edits.size(), 2u);
    // The new text did reach the parent, so the old label below comes from the refusal and not
    // from a lost edit.
    EXPECT_EQ(edits[1].text, "Архив");
    EXPECT_STREQ(list.GetItemText(2, 0), "Офис");
    EXPECT_EQ(list.GetEditControl(), nullptr);
}

TEST_F(LabelEditTest, TreeLabelsEditedAndAnItemGoneMeanwhile) {
    CEdit* e = tree.EditLabel(cam);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(TextOf(e), "Двор");
    ASSERT_TRUE(zyv::TypeText(e->m_hWnd, "Задний двор"));
    ASSERT_TRUE(zyv::PressKey(e->m_hWnd, VK_RETURN));
    zyv::PumpUiEvents();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].code, static_cast<UINT>(TVN_BEGINLABELEDIT));
    EXPECT_EQ(edits[1].code, static_cast<UINT>(TVN_ENDLABELEDIT));
    EXPECT_EQ(edits[1].item, 1);
    EXPECT_EQ(edits[1].param, 77);
    EXPECT_STREQ(tree.GetItemText(cam), "Задний двор");

    // The edited item deleted before the edit ends: no end is told for it.
    edits.clear();
    ASSERT_NE(tree.EditLabel(cam), nullptr);
    EXPECT_TRUE(tree.DeleteItem(cam));
    // FALSE asks to end without cancelling, so the missing end notification is due to the deleted
    // item alone.
    EXPECT_TRUE(tree.EndEditLabelNow(FALSE));
    zyv::PumpUiEvents();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    EXPECT_EQ(tree.EditLabel(cam), nullptr);  // a stale handle
}

}  // namespace
