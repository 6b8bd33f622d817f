// The event lists' icons: each list's icons are the client's, each kind of
// event has a picture of its own (greyed in the alarm rules' tree while no
// rule takes it), and the panes' lists draw them on the window colour, and on
// the highlight colour for the selected row; each pane carries the program's
// icon.
#include "pane_fixture.h"

#include <alarms/DialogDockWindow2.h>
#include <alarms/DialogDockWindow3.h>
#include <alarms/DialogDockWindow5.h>
#include <alarmconsole/DialogAlarmManager.h>
#include <journal/EventIcons.h>
#include <journal/JournalQuery.h>
#include <mfc/resource.h>
#include <zyvtest/Picture.h>

#include <map>
#include <set>

namespace alarmtest {
namespace {

// An icon's pixels as the program draws it: 0xFFRRGGBB where it is drawn, 0
// where it is transparent.
struct Icon {
    int width = 0, height = 0;
    std::vector<DWORD> argb;
    bool IsNull() const { return width == 0 || height == 0; }
    DWORD At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Icon&) const = default;
};

Icon IconPicture(UINT id) {
    ICONINFO info{};
    HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(id));
    if (!icon || !GetIconInfo(icon, &info)) return {};
    Icon out;
    {
        const zyvtest::Pixels colour = zyvtest::Picture(info.hbmColor).Rgb();
        const zyvtest::Pixels mask = zyvtest::Picture(info.hbmMask).Rgb();
        if (colour.width == mask.width && colour.height == mask.height) {
            out.width = colour.width;
            out.height = colour.height;
            for (size_t i = 0; i < colour.rgb.size(); ++i)
                out.argb.push_back(mask.rgb[i] == 0xFFFFFF ? 0 : (colour.rgb[i] | 0xFF000000u));
        }
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(info.hbmColor));
    DeleteObject(reinterpret_cast<HGDIOBJ>(info.hbmMask));
    return out;
}

bool Opaque(DWORD argb) { return (argb >> 24) != 0; }

// Where the icon, over the colour behind it, lies whole inside the rectangle
// of the picture; false when nowhere.
bool Shows(const zyvtest::Pixels& shot, const CRect& area, const Icon& icon, COLORREF back) {
    const DWORD behind = (GetRValue(back) << 16) | (GetGValue(back) << 8) | GetBValue(back);
    for (int oy = area.top; oy + icon.height <= area.bottom; ++oy)
        for (int ox = area.left; ox + icon.width <= area.right; ++ox) {
            bool same = true;
            for (int y = 0; y < icon.height && same; ++y)
                for (int x = 0; x < icon.width && same; ++x) {
                    const DWORD p = icon.At(x, y);
                    same = shot.At(ox + x, oy + y) == (Opaque(p) ? p & 0xFFFFFF : behind);
                }
            if (same) return true;
        }
    return false;
}

TEST(EventIcons, EachListHoldsTheClientsIconsAndEachEventKindHasAPictureOfItsOwn) {
    struct List {
        const UINT* icons;
        int count;
    };
    const List lists[] = {{kAlarmListIcons, 35}, {kEventListIcons, 35}, {kJournalEventIcons, 34}};
    for (const List& l : lists)
        for (int i = 0; i < l.count; ++i) EXPECT_FALSE(IconPicture(l.icons[i]).IsNull()) << l.icons[i];
    // The event kinds' images GetEventImage gives, each a picture unlike the
    // others, drawn 17 x 17 with the background showing at its corners.
    std::set<int> images;
    for (int item = 0; item <= 120; ++item)
        if (GetEventImage(item) >= 0) images.insert(GetEventImage(item));
    EXPECT_EQ(images.size(), 25u);
    for (const List& l : lists) {
        std::vector<Icon> seen;
        for (int image : images) {
            if (image >= l.count) continue;  // the journal's 34 icons end before image 34
            const Icon p = IconPicture(l.icons[image]);
            ASSERT_EQ(p.width, 17) << l.icons[image];
            ASSERT_EQ(p.height, 17) << l.icons[image];
            EXPECT_FALSE(Opaque(p.At(0, 0))) << l.icons[image];
            for (const Icon& other : seen) EXPECT_NE(p, other) << l.icons[image];
            seen.push_back(p);
        }
        EXPECT_EQ(seen.size(), l.count == 35 ? 25u : 24u);
    }
    // The alarm marks: not acknowledged and acknowledged differ from each
    // other and from every event kind.
    const Icon fresh = IconPicture(kAlarmListIcons[0]), acked = IconPicture(kAlarmListIcons[1]);
    EXPECT_NE(fresh, acked);
    for (int image : images) {
        EXPECT_NE(fresh, IconPicture(kAlarmListIcons[image]));
        EXPECT_NE(acked, IconPicture(kAlarmListIcons[image]));
    }
    if (const char* keep = std::getenv("ZYV_ICONS_PNG_DIR")) {
        // The alarm list's and the journal's icons side by side, four times their size.
        CDC dc;
        CBitmap sheet;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(sheet.CreateCompatibleBitmap(&dc, 36 * 17 * 4, 2 * 17 * 4));
        dc.SelectObject(&sheet);
        dc.FillSolidRect(0, 0, 36 * 17 * 4, 2 * 17 * 4, GetSysColor(COLOR_WINDOW));
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < lists[row == 0 ? 0 : 2].count; ++i) {
                const Icon p = IconPicture(lists[row == 0 ? 0 : 2].icons[i]);
                for (int y = 0; y < p.height * 4; ++y)
                    for (int x = 0; x < p.width * 4; ++x)
                        if (const DWORD c = p.At(x / 4, y / 4); Opaque(c))
                            dc.SetPixel(i * 68 + x, row * 68 + y, RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            }
        dc.DeleteDC();  // lets go of the sheet, which then holds what was drawn
        sheet.SavePng((std::string(keep) + "/icon-sheet.png").c_str());
    }
    // The alarm rules' tree: each kind's plain picture greyed, its marked
    // twin the event lists' coloured one (the map layers' pair aside).
    for (int k = 6; k < 72; k += 2) {
        const Icon plain = IconPicture(kEventTreeIcons[k]), marked = IconPicture(kEventTreeIcons[k + 1]);
        ASSERT_FALSE(plain.IsNull()) << kEventTreeIcons[k];
        ASSERT_FALSE(marked.IsNull()) << kEventTreeIcons[k + 1];
        ASSERT_EQ(plain.width, marked.width);
        ASSERT_EQ(plain.height, marked.height);
        if (kEventTreeIcons[k] == 253) continue;
        EXPECT_NE(plain, marked) << kEventTreeIcons[k];
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x) {
                const DWORD p = plain.At(x, y);
                const DWORD r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (Opaque(p)) EXPECT_TRUE(r == g && g == b) << kEventTreeIcons[k];
                EXPECT_EQ(Opaque(p), Opaque(marked.At(x, y))) << "the same outline";
            }
    }
    // The lists as the panes make them: every icon in order, on its colour.
    CImageList normal, selected;
    MakeEventImageLists(normal, selected, kAlarmListIcons, 35);
    EXPECT_EQ(normal.GetImageCount(), 35);
    EXPECT_EQ(selected.GetImageCount(), 35);
    EXPECT_EQ(normal.GetBkColor(), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(selected.GetBkColor(), GetSysColor(COLOR_HIGHLIGHT));
}

// The list's cell of (row, column) in the pane's client coordinates.
CRect CellInPane(CWnd& pane, UINT listId, int row, int column) {
    CWnd* item = pane.GetDlgItem(listId);
    auto* list = item ? dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(item->GetSafeHwnd())) : nullptr;
    if (!list) return CRect();
    CRect r;
    if (!list->GetItemRect(row, &r, LVIR_BOUNDS)) return CRect();
    for (int c = 0; c < column; ++c) r.left += list->GetColumnWidth(c);
    r.right = r.left + list->GetColumnWidth(column);
    list->ClientToScreen(&r);
    pane.ScreenToClient(&r);
    return r;
}

void SelectRow(CWnd& pane, UINT listId, int row) {
    auto* list = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(pane.GetDlgItem(listId)->GetSafeHwnd()));
    ASSERT_NE(list, nullptr);
    list->SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

zyvtest::Pixels Shot(CWnd& host, CWnd& pane, const char* name) {
    host.ShowWindow(SW_SHOW);
    pane.MoveWindow(0, 0, 700, 300);
    pane.ShowWindow(SW_SHOW);
    zyv::PumpUiEvents();
    const std::string png = zyv::InstallRoot() + "/" + name;
    EXPECT_TRUE(zyv::GrabWindowToPng(pane.GetSafeHwnd(), png.c_str()));
    if (const char* keep = std::getenv("ZYV_ICONS_PNG_DIR"))
        zyv::GrabWindowToPng(pane.GetSafeHwnd(), (std::string(keep) + "/" + name).c_str());
    return zyvtest::Picture(png).Rgb();
}

void ExpectPaneIcon(CWnd& pane) {
    HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(858));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(pane.SendMessage(WM_QUERYDRAGICON)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(pane.SendMessage(0x007F /* WM_GETICON */, 1 /* big */)), icon);
}

TEST_F(PaneTest, TheAlarmListShowsEachAlarmsMarkAndItsEventsIcon) {
    _AlarmFilterEventCache.push_back({4, true, 1, 21, "Потеря видео"});
    Send(Alarm(17, 1, 1765960000));
    Send(Alarm(21, 2, 1765960060));
    Send(Alarm(32, 0, 1765960120));
    ASSERT_EQ(Pane().m_dataAlarmList.size(), 3u);
    Pane().m_nSelected = 1;
    Pane().SendMessage(WM_COMMAND, CDialogDockWindow2::IDC_ACK);
    ASSERT_EQ(Pane().m_dataAlarmList[1].info.AckState, kAlarmAcknowledged);
    SelectRow(Pane(), CDialogDockWindow2::IDC_ALARM_LIST, 2);
    const zyvtest::Pixels shot = Shot(parent_, Pane(), "alarm-icons.png");
    ASSERT_GT(shot.width, 0);
    const COLORREF window = GetSysColor(COLOR_WINDOW), highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Newest first: 32, 21 (acknowledged), 17 (selected).
    const int items[3] = {32, 21, 17};
    for (int row = 0; row < 3; ++row) {
        const COLORREF back = row == 2 ? highlight : window;
        const UINT mark = kAlarmListIcons[row == 1 ? 1 : 0];
        const UINT kind = kAlarmListIcons[GetEventImage(items[row])];
        const CRect c0 = CellInPane(Pane(), CDialogDockWindow2::IDC_ALARM_LIST, row, 0);
        const CRect c1 = CellInPane(Pane(), CDialogDockWindow2::IDC_ALARM_LIST, row, 1);
        EXPECT_TRUE(Shows(shot, c0, IconPicture(mark), back)) << row;
        EXPECT_TRUE(Shows(shot, c1, IconPicture(kind), back)) << row;
        EXPECT_FALSE(Shows(shot, c1, IconPicture(kind), row == 2 ? window : highlight)) << row;
        for (int other : items)
            if (other != items[row])
                EXPECT_FALSE(Shows(shot, c1, IconPicture(kAlarmListIcons[GetEventImage(other)]), back)) << row;
    }
    ExpectPaneIcon(Pane());
}

TEST_F(PaneTest, TheNormalEventListShowsEachEventsIconAndThePanesCarryTheProgramsIcon) {
    NormalEventStartRecorded = 0;
    _FilterDeviceCache = {{1, true, 1, kDevice, "NVR"}};
    _FilterEventCache = {{1, true, 1, 17, "Движение"}, {2, true, 1, 32, "Сеть"}};
    CWnd bar;
    ASSERT_TRUE(bar.CreateEx(0, nullptr, "bar3", WS_POPUP, CRect(0, 0, 700, 300), nullptr, 0));
    {
        CDialogDockWindow3 events;
        ASSERT_TRUE(events.CreatePane(&bar));
        for (int item : {17, 32}) {
            tagDeviceEventInfo e{};
            e.nUserID = 1;
            e.nPcTime = e.nDeviceTime = 1765961400 + item;
            e.nEventCode = item;
            e.nDeviceID = kDevice;
            std::strcpy(e.szDeviceName, "NVR");
            e.nChannel = 1;
            events.SendMessage(WM_NORMALEVENT, reinterpret_cast<WPARAM>(&e));
        }
        SelectRow(events, CDialogDockWindow3::IDC_EVENT_LIST, 1);
        const zyvtest::Pixels shot = Shot(bar, events, "event-icons.png");
        ASSERT_GT(shot.width, 0);
        // Newest first: 32, then 17 (selected).
        const CRect c0 = CellInPane(events, CDialogDockWindow3::IDC_EVENT_LIST, 0, 0);
        const CRect c1 = CellInPane(events, CDialogDockWindow3::IDC_EVENT_LIST, 1, 0);
        const Icon network = IconPicture(kEventListIcons[GetEventImage(32)]);
        const Icon camera = IconPicture(kEventListIcons[GetEventImage(17)]);
        EXPECT_TRUE(Shows(shot, c0, network, GetSysColor(COLOR_WINDOW)));
        EXPECT_FALSE(Shows(shot, c0, camera, GetSysColor(COLOR_WINDOW)));
        EXPECT_TRUE(Shows(shot, c1, camera, GetSysColor(COLOR_HIGHLIGHT)));
        ExpectPaneIcon(events);
        events.DestroyWindow();
    }
    {
        CDialogDockWindow5 popup;
        ASSERT_TRUE(popup.CreatePane(&bar));
        ExpectPaneIcon(popup);
        popup.DestroyWindow();
    }
    bar.DestroyWindow();
    _FilterDeviceCache.clear();
    _FilterEventCache.clear();
}

}  // namespace
}  // namespace alarmtest
