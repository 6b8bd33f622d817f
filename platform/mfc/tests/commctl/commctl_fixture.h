// Shared set-up of the common control tests: a dialog that records every
// notification its controls send (code, item, sub-item, states) and answers
// the owner-data questions of a list.
#pragma once

#include "../ui/ui_fixture.h"

#include <mfc/listctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace cctest {

struct Note {
    UINT id;
    UINT code;
    int item;
    int sub;
    UINT newState;
    UINT oldState;
};

class CRecordingDlg : public CDialog {
public:
    std::vector<Note> notes;
    // Answers for LVN_GETDISPINFO (owner data and text callbacks).
    std::function<void(NMLVDISPINFO*)> dispInfo;
    std::vector<int> dispRows;  // the rows asked for, in order
    // The answer to a notification code (e.g. TRUE refuses LVN_ITEMCHANGING).
    std::function<LRESULT(NMHDR*)> answer;

    int Count(UINT code) const {
        int n = 0;
        for (const Note& x : notes) n += x.code == code;
        return n;
    }
    const Note* Last(UINT code) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        if (h->code == LVN_GETDISPINFO) {
            auto* di = reinterpret_cast<NMLVDISPINFO*>(h);
            dispRows.push_back(di->item.iItem);
            if (dispInfo) dispInfo(di);
            *pResult = 0;
            return TRUE;
        }
        Note n{static_cast<UINT>(h->idFrom), h->code, -1, 0, 0, 0};
        switch (h->code) {
        case LVN_ITEMCHANGING:
        case LVN_ITEMCHANGED:
        case LVN_INSERTITEM:
        case LVN_DELETEITEM:
        case LVN_COLUMNCLICK:
        case LVN_HOTTRACK: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(h);
            n.item = nm->iItem;
            n.sub = nm->iSubItem;
            n.newState = nm->uNewState;
            n.oldState = nm->uOldState;
            break;
        }
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RCLICK:
        case LVN_ITEMACTIVATE: {
            // A tree's clicks carry only the header.
            if (GetClassNameOf(h->hwndFrom) == WC_LISTVIEW) {
                auto* nm = reinterpret_cast<NMITEMACTIVATE*>(h);
                n.item = nm->iItem;
                n.sub = nm->iSubItem;
            }
            break;
        }
        case LVN_ODCACHEHINT: {
            auto* nm = reinterpret_cast<NMLVCACHEHINT*>(h);
            n.item = nm->iFrom;
            n.sub = nm->iTo;
            break;
        }
        case LVN_ODSTATECHANGED: {
            auto* nm = reinterpret_cast<NMLVODSTATECHANGE*>(h);
            n.item = nm->iFrom;
            n.sub = nm->iTo;
            n.newState = nm->uNewState;
            n.oldState = nm->uOldState;
            break;
        }
        default: break;
        }
        notes.push_back(n);
        if (answer) {
            *pResult = answer(h);
            if (*pResult) return TRUE;
        }
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
    static std::string GetClassNameOf(HWND h) {
        char cls[64] = {};
        GetClassName(h, cls, sizeof cls);
        return cls;
    }
};

class CommCtlTest : public uitest::UiTest {
protected:
    // The centre of a list item, in the list's client coordinates.
    static POINT ItemCentre(CListCtrl& list, int item) {
        RECT r{};
        EXPECT_TRUE(list.GetItemRect(item, &r, LVIR_BOUNDS));
        return POINT{(r.left + std::min<LONG>(r.right, r.left + 40)) / 2, (r.top + r.bottom) / 2};
    }
};

}  // namespace cctest
