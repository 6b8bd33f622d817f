// Small pieces the device dialogs share: a string of the table, and the
// colours of a report-list cell (window colours, highlight when selected).
#pragma once

#include "DbUse.h"

#include <devices/DeviceStore.h>
#include <devices/DialogDeviceManager.h>

#include <mfc/afxwin.h>
#include <shell/UserCache.h>
#include <uictrls/quicklist.h>
#include <win/utf8text.h>

#include <vector>

namespace devices {

inline CString LoadText(UINT nID) {
    CString s;
    s.LoadString(nID);
    return s;
}

inline void SetCellColours(CQuickList::CListItemData& cell) {
    cell.m_colors.m_textColor = GetSysColor(COLOR_WINDOWTEXT);
    cell.m_colors.m_backColor = GetSysColor(COLOR_WINDOW);
    cell.m_colors.m_selectedTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    cell.m_colors.m_selectedBackColor = GetSysColor(COLOR_HIGHLIGHT);
}

// The 22 columns of a device list: the layout's titles and widths, the last
// four titled by the custom captions.
inline void InsertDeviceColumns(CListCtrl& list, const tagDeviceColumn* columns) {
    for (int i = 0; i < kDeviceColumns; ++i) {
        const char* title =
            i >= kFirstCaptionColumn ? _CustomCaptions[i - kFirstCaptionColumn].CustomCaption : columns[i].Title;
        list.InsertColumn(i, title, LVCFMT_LEFT, columns[i].Width);
    }
}

// An image list of a camera list: the camera image (icon 173) at 17 x 17.
inline void MakeCameraImages(CImageList& list) {
    if (!list.Create(17, 17, ILC_COLOR32, 1, 1)) return;
    if (HICON icon = ::LoadIcon(nullptr, MAKEINTRESOURCE(173))) {
        list.Add(icon);
        ::DestroyIcon(icon);
    }
}

// A cell of a camera list: column 0 the name with the camera image, column 1
// the description.
inline void FillCameraCell(CQuickList::CListItemData& cell, const std::vector<tagCameraNameInfo>& cameras,
                           CImageList* normal, CImageList* selected) {
    SetCellColours(cell);
    const int row = cell.GetItem();
    if (row < 0 || row >= static_cast<int>(cameras.size())) return;
    const tagCameraNameInfo& c = cameras[static_cast<size_t>(row)];
    cell.m_text = cell.GetSubItem() == 0 ? c.Name : cell.GetSubItem() == 1 ? c.Description : "";
    if (cell.GetSubItem() == 0) {
        cell.m_image.m_imageID = 0;
        cell.m_image.m_imageList = normal;
        cell.m_image.m_selectedImageList = selected;
    }
}

// A list's column layout from its table (ListID, Title, Width, Note), the
// first rows in ListID order, as SaveListLayout writes column i back to
// ListID i + 1 (an engine that moves a rewritten row, PostgreSQL, gives no
// such order unasked); the number of rows read (at most count), -1 when the
// table cannot be read (so only an empty table reads as 0).
template <class RS>
int LoadListLayout(CDatabase* db, tagDeviceColumn* columns, int count) {
    int row = 0;
    if (!db) return -1;
    const bool read = shell::UseRecordset<RS>(db, "", "[ListID]", [&](RS& rs) {
        for (; !rs.IsEOF() && row < count; rs.MoveNext(), ++row) {
            zyv::Utf8CopyToField(columns[row].Title, rs.m_Title.GetString());
            columns[row].Width = rs.m_Width;
            zyv::Utf8CopyToField(columns[row].Note, rs.m_Note.GetString());
        }
    });
    return read ? row : -1;
}

// Writes the layout back, row ListID i + 1 for column i; false at the first
// ListID without a row (the columns before it are written). The rows are
// read once in ListID order; a row whose values are unchanged is not written.
template <class RS>
bool SaveListLayout(CDatabase* db, const tagDeviceColumn* columns, int count) {
    if (!db) return false;
    int written = 0;  // columns whose row was found
    shell::UseRecordset<RS>(db, "", "[ListID]", [&](RS& rs) {
        for (; !rs.IsEOF() && written < count; rs.MoveNext()) {
            if (rs.m_ListID < written + 1) continue;  // no column's row
            if (rs.m_ListID > written + 1) return;    // ListID written + 1 has none
            const tagDeviceColumn& c = columns[written++];
            rs.Edit();
            rs.m_Title = c.Title;
            rs.m_Width = c.Width;
            rs.m_Note = c.Note;
            rs.Update();
        }
    });
    return written == count;
}

}  // namespace devices
