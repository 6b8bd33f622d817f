// Arrangement of template controls that come without rectangles: a label
// with the field after it on one row (labels in one column, fields in the
// next), check and radio buttons and texts on rows of their own, a group box
// around the controls that follow it up to the next group or button, and the
// push buttons in a row at the bottom right. Everything in dialog units.
#include <QtGui/QFontMetrics>

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "ui/ui.h"

namespace zyv::ui {
namespace {

using zyv::res::DlgItem;

// All of these are dialog units; a horizontal unit is a quarter of the font's base width, and du
// below converts text widths into them.
constexpr int kMargin = 7;
constexpr int kGap = 4;
constexpr int kFieldWidth = 110;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kGroupTop = 11;
constexpr int kGroupIndent = 7;

// Window class names compare without regard to case; an item with a null kind matches nothing here
// and so counts as a field in IsField.
bool Is(const DlgItem& it, const char* kind) { return it.kind && strcasecmp(it.kind, kind) == 0; }
UINT ButtonType(const DlgItem& it) { return it.style & BS_TYPEMASK; }
bool IsPush(const DlgItem& it) {
    return Is(it, "Button") && (ButtonType(it) == BS_PUSHBUTTON || ButtonType(it) == BS_DEFPUSHBUTTON);
}
bool IsGroup(const DlgItem& it) { return Is(it, "Button") && ButtonType(it) == BS_GROUPBOX; }
// Takes in every button type except push and group, so radio buttons are laid out as check rows
// too.
bool IsCheck(const DlgItem& it) { return Is(it, "Button") && !IsPush(it) && !IsGroup(it); }
bool IsImage(const DlgItem& it) {
    UINT t = it.style & SS_TYPEMASK;
    return Is(it, "Static") && (t == SS_ICON || t == SS_BITMAP);
}
bool IsText(const DlgItem& it) { return Is(it, "Static") && !IsImage(it); }
bool IsSpin(const DlgItem& it) { return Is(it, "msctls_updown32"); }
bool IsField(const DlgItem& it) { return !Is(it, "Button") && !Is(it, "Static") && !IsSpin(it); }

int FieldHeight(const DlgItem& it) {
    if (Is(it, "ListBox")) return 40;
    if (Is(it, "msctls_trackbar32")) return 15;
    if (Is(it, "msctls_progress32")) return 10;
    if (Is(it, "Edit") && (it.style & ES_MULTILINE)) return 36;
    return 14;
}

}  // namespace

// One nonzero coordinate is enough for an item to keep the rectangle its template gives.
bool NeedsArrangement(const DlgItem& it) { return it.x == 0 && it.y == 0 && it.cx == 0 && it.cy == 0; }

// Works in two passes over the free items: the first finds the column and content widths, the
// second hands out rectangles from the top down. Push buttons wait until the height is known. bx
// is the number of pixels that make four horizontal dialog units.
void ArrangeItems(const zyv::res::DlgTemplate& t, const QFont& font, int bx, std::vector<DlgItem>* items,
                  short* clientCx, short* clientCy) {
    QFontMetrics fm(font);
    auto du = [&](const char* text) {
        // The mnemonic marker is stripped first because it takes no room on screen. The division
        // rounds up so text is not cut: 50 pixels at bx 7 give (200 + 6) / 7 = 29 units.
        int px = fm.horizontalAdvance(StripMnemonic(Q(text ? text : "")));
        return (px * 4 + bx - 1) / std::max(bx, 1);
    };
    std::vector<DlgItem>& v = *items;
    const size_t n = v.size();
    std::vector<bool> free(n), label(n);
    // Recorded before anything is placed, since place gives an item a nonzero size and
    // NeedsArrangement would then answer false.
    for (size_t i = 0; i < n; ++i) free[i] = NeedsArrangement(v[i]);
    for (size_t i = 0; i + 1 < n; ++i)
        label[i] = free[i] && free[i + 1] && IsText(v[i]) && v[i].text && *v[i].text && IsField(v[i + 1]);

    // Widths: the label column, the field column and what rows of their own need.
    int labelW = 0, rowW = 0, buttonsW = 0, buttons = 0;
    bool grouped = false;
    for (size_t i = 0; i < n; ++i) {
        if (!free[i]) continue;
        const DlgItem& it = v[i];
        int indent = grouped ? kGroupIndent : 0;
        if (IsGroup(it)) {
            grouped = true;
            rowW = std::max(rowW, du(it.text) + 2 * kGroupIndent);
        } else if (IsPush(it)) {
            grouped = false;
            // The gap counts from the second button on: two of 50 units need 50 + 54 = 104.
            buttonsW += std::max(kButtonWidth, du(it.text) + 10) + (buttons++ ? kGap : 0);
        } else if (label[i]) {
            labelW = std::max(labelW, du(it.text) + 2);
        } else if (IsCheck(it)) {
            rowW = std::max(rowW, du(it.text) + 14 + 2 * indent);
        } else if (IsText(it) && !(i > 0 && label[i - 1])) {
            // A long text asks for 200 units at most and wraps in the second pass instead of
            // stretching the dialog.
            rowW = std::max(rowW, std::min(du(it.text), 200) + 2 * indent);
        }
    }
    int fieldX = labelW ? labelW + kGap : 0;
    // With a widest label of 40 units, labelW is 42 and fieldX 46, so the content is at least 46 +
    // 110 + 14 = 170 wide.
    int contentW = std::max({rowW, fieldX + kFieldWidth + (labelW || grouped ? 2 * kGroupIndent : 0), buttonsW});
    if (t.cx > 0) contentW = std::max(40, t.cx - 2 * kMargin);

    // Rows from the top.
    int y = kMargin;
    int groupAt = -1;  // the open group's item
    int groupTop = 0;
    // Undoes the gap after the last row and adds the bottom margin. A box at 7 holding one field
    // of height 14 reaches y = 36, so bottom is 39, its height 32, and the next row starts at 45.
    // Does nothing when no box is open.
    auto closeGroup = [&] {
        if (groupAt < 0) return;
        DlgItem& g = v[static_cast<size_t>(groupAt)];
        int bottom = y - kGap + kGroupIndent;
        g.cy = static_cast<short>(std::max(bottom - groupTop, kGroupTop + 4));
        y = groupTop + g.cy + kGap + 2;
        groupAt = -1;
    };
    auto place = [](DlgItem& it, int x, int yy, int cx, int cy) {
        it.x = static_cast<short>(x);
        it.y = static_cast<short>(yy);
        it.cx = static_cast<short>(std::max(cx, 1));
        it.cy = static_cast<short>(std::max(cy, 1));
    };
    std::vector<size_t> pushes;
    bool lastCheck = false;
    size_t groupFirst = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!free[i]) continue;
        DlgItem& it = v[i];
        // A control that starts a group of its own (not a label) after the
        // first one in a group box ends the box.
        if (groupAt >= 0 && i > groupFirst && (it.style & WS_GROUP) && !IsText(it) && !IsGroup(it) && !IsPush(it)) {
            if (lastCheck) y += 2;
            lastCheck = false;
            closeGroup();
        }
        // Check rows are 10 high but advance 12; the 2 added here bring the distance to the next
        // kind of row up to kGap.
        if (lastCheck && !IsCheck(it)) y += 2;
        lastCheck = false;
        if (IsPush(it)) {
            closeGroup();
            pushes.push_back(i);
            continue;
        }
        if (IsGroup(it)) {
            closeGroup();
            groupAt = static_cast<int>(i);
            groupFirst = i + 1;
            groupTop = y;
            // The height is provisional; closeGroup sets the real one once the rows inside are
            // known.
            place(it, kMargin, y, contentW, kGroupTop + 4);
            y += kGroupTop;
            continue;
        }
        int indent = groupAt >= 0 ? kGroupIndent : 0;
        int left = kMargin + indent, width = contentW - 2 * indent;
        if (label[i] && i + 1 < n) {
            DlgItem& f = v[i + 1];
            int h = FieldHeight(f);
            // Centres the 8-unit text beside a field of usual height: 3 above and 3 below for 14.
            // Taller fields have it near their top edge.
            place(it, left, y + (h >= 14 && h < 20 ? 3 : 2), labelW, 8);
            int fx = left + fieldX, fw = width - fieldX;
            bool spin = i + 2 < n && free[i + 2] && IsSpin(v[i + 2]);
            if (spin) fw -= 11;
            place(f, fx, y, fw, h);
            if (spin) place(v[i + 2], fx + fw, y, 11, h);
            y += h + kGap;
            // Together with the loop's own step this passes over the field and its spin control,
            // which would otherwise get a second row.
            i += spin ? 2 : 1;
            continue;
        }
        if (IsCheck(it)) {
            place(it, left, y, width, 10);
            y += 12;
            lastCheck = true;
            continue;
        }
        if (IsImage(it)) {
            place(it, left, y, 21, 20);
            y += 20 + kGap;
            continue;
        }
        if (IsText(it)) {
            const char* s = it.text ? it.text : "";
            // Takes the larger of the written line count and an estimate from the width: 200 units
            // of text in 156 give (200 + 155) / 156 = 2 lines.
            int lines = 1 + static_cast<int>(std::count(s, s + std::strlen(s), '\n'));
            int w = du(it.text);
            if (width > 0 && w > width) lines = std::max(lines, (w + width - 1) / width);
            place(it, left, y, width, 8 * lines);
            y += 8 * lines + kGap;
            continue;
        }
        int h = FieldHeight(it);
        bool spin = i + 1 < n && free[i + 1] && IsSpin(v[i + 1]);
        // A field without a label still lines up with the field column when the dialog has one.
        int fx = left + (labelW ? fieldX : 0), fw = width - (labelW ? fieldX : 0) - (spin ? 11 : 0);
        place(it, fx, y, fw, h);
        if (spin) {
            place(v[i + 1], fx + fw, y, 11, h);
            ++i;
        }
        y += h + kGap;
    }
    closeGroup();

    int cx = t.cx > 0 ? t.cx : contentW + 2 * kMargin;
    int buttonY = y + 3;
    int cy = pushes.empty() ? y - kGap + kMargin : buttonY + kButtonHeight + kMargin;
    // A height given by the template fixes the button row to its bottom edge, wherever the rows
    // above end.
    if (t.cy > 0) {
        cy = t.cy;
        buttonY = cy - kMargin - kButtonHeight;
    }
    int x = cx - kMargin;
    // Placed from the right edge leftwards in reverse, so the buttons read left to right in
    // template order.
    for (auto k = pushes.rbegin(); k != pushes.rend(); ++k) {
        DlgItem& b = v[*k];
        int w = std::max(kButtonWidth, du(b.text) + 10);
        x -= w;
        place(b, x, buttonY, w, kButtonHeight);
        x -= kGap;
    }
    *clientCx = static_cast<short>(cx);
    *clientCy = static_cast<short>(cy);
}

}  // namespace zyv::ui
