// The outside user-interface controls: faded caption labels, text, plain and
// busy progress bars, a combo box with tool tips, a bitmap slider, a scroll
// helper, section headers and separator lines, a tool-tip button, a colour
// button and a thumbnail panel.
//
// Each control is a CWnd-derived class used the way MFC code uses it: bound to
// a dialog's control (DDX_Control, SubclassDlgItem) or created with Create.
// The controls whose windows come from dialog templates by class name
// ("CThumbNailControl", "CBitmapSlider", ...) register those classes when the
// library is loaded (ZyvRegisterUiCtrlClasses does it again on demand).
#pragma once

#include <mfc/afxwin.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifndef WM_MOUSELEAVE
#define WM_MOUSELEAVE 0x02A3
#endif
#ifndef SB_HORZ
#define SB_HORZ 0
#define SB_VERT 1
#endif

// Registers the window classes of this library on the calling thread's
// process; TRUE when every class is (or already was) registered.
BOOL ZyvRegisterUiCtrlClasses();

// A control whose look is drawn by this library over its window.
class CZyvDrawnPart {
public:
    virtual ~CZyvDrawnPart();
    struct Surface;
    // Draws the control (the painter is the library's own).
    virtual void DrawPart(void* painter, int cx, int cy) = 0;

protected:
    // Puts the drawing surface over the window (once it exists).
    void AttachSurface(HWND hWnd);
    void Redraw();
    Surface* m_pSurface = nullptr;
};

// ---- CStaticFader: a caption line with colours, shadow and border ------------------
class CStaticFader : public CStatic, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CStaticFader)
public:
    CStaticFader();
    ~CStaticFader() override;

    void SetBackgroundColour(COLORREF colour);
    void SetMainTextColour(COLORREF colour);
    void SetDrawShadow(bool draw);
    void SetDrawBorder(bool draw);
    void SetAlignLeft();
    void SetAlignCentre();
    void SetStaticTimer(bool run);
    // Shows the main text (and, when not empty, the second text faded in
    // after it). fadePercent: how far the fade goes (0-100); bUnderline
    // underlines the main text; the font is fontHeight pixels high with
    // the given weight.
    void Display2(CString strText, CString strSubText, int fadePercent, bool bUnderline, int fontHeight,
                  int fontWeight);

    CString GetMainText() const { return m_text; }
    CString GetSubText() const { return m_subText; }
    COLORREF GetBackgroundColour() const { return m_back; }
    COLORREF GetMainTextColour() const { return m_fore; }
    bool IsShadowDrawn() const { return m_shadow; }
    bool IsBorderDrawn() const { return m_border; }
    bool IsCentred() const { return m_centre; }
    int GetFontHeight() const { return m_fontHeight; }
    int GetFontWeight() const { return m_fontWeight; }

    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Apply();
    COLORREF m_back = RGB(236, 233, 216), m_fore = RGB(0, 0, 0);
    bool m_shadow = false, m_border = true, m_centre = false, m_timer = false, m_underline = false;
    CString m_text, m_subText;
    int m_fade = 100, m_fontHeight = 14, m_fontWeight = 400;
    int m_fadeStep = 100;  // 0..100 while the second text fades in
};

// ---- progress bars -------------------------------------------------------------------
// A progress bar drawn with a gradient; position, range and step as the plain bar.
class CProgressCtrlX : public CProgressCtrl, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CProgressCtrlX)
public:
    CProgressCtrlX();
    void SetGradientColors(COLORREF start, COLORREF end);
    void SetBkColor(COLORREF colour);
    void SetShowPercent(BOOL show);
    BOOL GetShowPercent() const { return m_percent; }
    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawBar(void* painter, int cx, int cy, const CString& text);
    COLORREF m_start = RGB(0, 90, 200), m_end = RGB(120, 190, 255), m_back = RGB(240, 240, 240);
    BOOL m_percent = FALSE;
};

// A progress bar that shows its window text (or the percentage when it has none).
class CTextProgressCtrl : public CProgressCtrlX {
    DECLARE_DYNAMIC(CTextProgressCtrl)
public:
    CTextProgressCtrl();
    void SetTextColour(COLORREF colour) {
        m_text = colour;
        Redraw();
    }
    // The text the bar shows now.
    CString GetShownText() const;
    void DrawPart(void* painter, int cx, int cy) override;

private:
    COLORREF m_text = RGB(0, 0, 0);
};

// A bar of blocks that runs while the operator waits. Runs on the window's
// thread's timer (user-interface thread).
class CKCBusyProgressCtrl : public CStatic, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CKCBusyProgressCtrl)
public:
    enum { BPC_MODE_BUSY = 0, BPC_MODE_PROGRESS = 1 };
    enum { BPC_BUSY_PINGPONG = 0, BPC_BUSY_LTR = 1, BPC_BUSY_RTL = 2 };
    enum { BPC_BUSY_FLAT = 0, BPC_BUSY_FILL = 1 };

    CKCBusyProgressCtrl(int nNumSteps = 10, int nCurPos = -1);
    ~CKCBusyProgressCtrl() override;

    void Start();
    void End();
    void Reset();
    bool IsRunning() const { return m_running; }
    // One step of the animation (what a timer tick does).
    void Step();

    void SetNumSteps(int nNumSteps);
    int GetNumSteps() const { return m_steps; }
    void SetSpeed(int nSpeedMs);
    int GetSpeed() const { return m_speed; }
    void SetRange(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const {
        nLower = m_lower;
        nUpper = m_upper;
    }
    void SetColBlockFace(COLORREF c) { m_face = c; }
    void SetColBlockEdge(COLORREF c) { m_edge = c; }
    void SetColBlockFaceHi(COLORREF c) { m_faceHi = c; }
    void SetColBlockEdgeHi(COLORREF c) { m_edgeHi = c; }
    void SetBusyFill(int nFill) { m_fill = nFill; }
    void SetBusyType(int nType) { m_type = nType; }
    int GetBusyType() const { return m_type; }
    // The block lit now (0..steps-1), -1 when none.
    int GetCurPos() const { return m_pos; }
    void Recalc() { Redraw(); }

    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    int m_steps, m_pos, m_initialPos, m_dir = 1, m_speed = 100, m_lower = 0, m_upper = 100;
    int m_fill = BPC_BUSY_FLAT, m_type = BPC_BUSY_PINGPONG;
    COLORREF m_face = RGB(0, 128, 255), m_edge = RGB(0, 0, 160), m_faceHi = RGB(0, 0, 160), m_edgeHi = RGB(0, 0, 64);
    bool m_running = false;
};

// ---- CTTComboBox: a combo box that shows the item under the mouse as a tool tip ----
class CTTComboBox : public CComboBox {
    DECLARE_DYNAMIC(CTTComboBox)
public:
    // The tool tip text for an item: its whole text (the list may be too
    // narrow for it); empty for no item.
    CString GetToolTipText(int nIndex) const;
};

// ---- CBitmapSlider ---------------------------------------------------------------
// Told to the parent with wParam = the control id and lParam = the position:
// while the thumb is dragged and once it is let go (or moved by a click or key).
constexpr UINT WM_BITMAPSLIDER_MOVING = 0x28D1;
constexpr UINT WM_BITMAPSLIDER_MOVED = 0x28D2;

class CBitmapSlider : public CStatic, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CBitmapSlider)
public:
    CBitmapSlider();
    ~CBitmapSlider() override;
    BOOL SetBitmapChannel(UINT nChannelID, UINT nActiveID = 0, BOOL bTransparent = FALSE,
                          COLORREF clrpTransColor = 0xFF000000, int iTransPixelX = 0, int iTransPixelY = 0);
    BOOL SetBitmapThumb(UINT nThumbID, UINT nActiveID = 0, BOOL bTransparent = FALSE,
                        COLORREF clrpTransColor = 0xFF000000, int iTransPixelX = 0, int iTransPixelY = 0);
    void SetMargin(int nLeft, int nTop, int nRight, int nBottom);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void GetRange(int& nMin, int& nMax) const {
        nMin = m_min;
        nMax = m_max;
    }
    void SetPos(int nPos);
    int GetPos() const { return m_pos; }
    void SetVertical(BOOL bVertical = TRUE) {
        m_vertical = bVertical;
        m_verticalSet = true;
        Redraw();
    }
    BOOL IsVertical() const;
    void Enable(BOOL bEnable = TRUE);

    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    DECLARE_MESSAGE_MAP()

private:
    // Takes the mouse and keys: enabled (a disabled slider shows its
    // pictures greyed).
    bool Usable() const;
    int PosFromPoint(CPoint pt) const;
    void Tell(UINT message);
    struct Pics;
    std::unique_ptr<Pics> m_pics;
    int m_min = 0, m_max = 100, m_pos = 0;
    int m_marginL = 0, m_marginT = 0, m_marginR = 0, m_marginB = 0;
    BOOL m_vertical = FALSE;
    bool m_verticalSet = false, m_dragging = false, m_enabled = true;
};

// ---- CScrollHelper: scrolls a window's children over a larger display area --------
class CScrollHelper {
public:
    CScrollHelper();
    ~CScrollHelper();
    void AttachWnd(CWnd* pWnd);
    void DetachWnd();
    void SetDisplaySize(int displayWidth, int displayHeight);
    const CSize& GetDisplaySize() const { return m_displaySize; }
    const CSize& GetScrollPos() const { return m_scrollPos; }
    const CSize& GetPageSize() const { return m_pageSize; }
    void ScrollToOrigin(bool scrollLeft, bool scrollTop);

    // Called from the attached window's handlers.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnSize(UINT nType, int cx, int cy);

private:
    int Range(int bar) const;
    void ScrollTo(int bar, int pos);
    CWnd* m_attachWnd = nullptr;
    CSize m_pageSize{0, 0}, m_displaySize{0, 0}, m_scrollPos{0, 0};
};

// ---- separators ---------------------------------------------------------------------
// An etched line (horizontal when the window is wider than high).
class CSeparator : public CStatic, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CSeparator)
public:
    BOOL IsHorizontal() const;
    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
};

// A section header: the window text in bold followed by an etched line to the
// right edge.
class CSectionSeparator : public CStatic, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CSectionSeparator)
public:
    void SetCaptionColour(COLORREF colour) {
        m_colour = colour;
        Redraw();
    }
    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    COLORREF m_colour = RGB(0, 70, 213);
};

// ---- CToolTipButton: a push button with a tool tip ---------------------------------
class CToolTipButton : public CButton {
    DECLARE_DYNAMIC(CToolTipButton)
public:
    void SetToolTipText(LPCTSTR text);
    // The tip from a string resource of the program (the string's id).
    BOOL SetToolTipText(UINT nResourceID);
    CString GetToolTipText() const { return m_tip; }

protected:
    void PreSubclassWindow() override;

private:
    void ApplyTip();
    CString m_tip;
};

// ---- CToolTipRessourceButton: a tool-tip button showing a bitmap resource ---------
class CToolTipRessourceButton : public CToolTipButton {
    DECLARE_DYNAMIC(CToolTipRessourceButton)
public:
    // Shows the program's bitmap resource on the button (kept for a window
    // made later); FALSE when the program has no such bitmap.
    BOOL LoadBitmap(UINT nIDBitmap);
    UINT GetBitmapID() const { return m_nBitmap; }

protected:
    void PreSubclassWindow() override;

private:
    void ApplyBitmap();
    UINT m_nBitmap = 0;
    CBitmap m_picture;
};

// ---- CFODropColorButton: a button that holds a colour the operator picks ----------
// A click drops down a grid of colours under the button; a click on one (or
// Enter on the one the arrow keys reached) picks it, Escape or a click
// elsewhere closes the grid without a pick. After a pick the notify window
// (the parent unless SetNotifyWindow named another) gets WM_FO_SELECTCOLOROK
// and, when the colour differs from the one held before, WM_FO_SELECTCOLORCLOSE,
// each with wParam = the colour and lParam = the button's control id.
constexpr UINT WM_FO_SELECTCOLOROK = 0x4DC;
constexpr UINT WM_FO_SELECTCOLORCLOSE = 0x4DF;

class CFOColorDrop;

class CFODropColorButton : public CButton, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CFODropColorButton)
public:
    CFODropColorButton();
    ~CFODropColorButton() override;
    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return m_colour; }
    void SetNotifyWindow(CWnd* pWnd) { m_notify = pWnd ? pWnd->GetSafeHwnd() : HWND(); }
    // What the operator's pick does: the colour becomes the button's, then
    // the notify window is told.
    void PickColor(COLORREF colour);
    // The grid of colours: dropped down by a click, closed by a pick or Escape.
    BOOL DropDown();
    void CloseUp();
    BOOL IsDroppedDown() const;
    // The drop-down's window while it shows (null otherwise), and where a
    // colour's cell lies in it (client coordinates; empty for a colour it
    // does not offer).
    CWnd* GetDropWindow() const;
    CRect GetCellRect(COLORREF colour) const;
    // The colours the drop-down offers, in order (eight to a row).
    static const std::vector<COLORREF>& Palette();
    void DrawPart(void* painter, int cx, int cy) override;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    COLORREF m_colour = RGB(0, 0, 0);
    HWND m_notify;
    CFOColorDrop* m_drop = nullptr;
};

// The exchange of a colour button's colour with a member of the dialog.
void DDX_FOColor(CDataExchange* pDX, int nIDC, COLORREF& value);

// ---- CColorComboBox: a drop-down list of named colours ------------------------------
// Each entry shows a swatch of its colour (the entry's item data) before its
// name. With no entry selected the selected name reads "Black" and the
// colour is black.
class CColorComboBox : public CComboBox {
    DECLARE_DYNAMIC(CColorComboBox)
public:
    // The entry's index, CB_ERR on failure.
    int AddColor(LPCTSTR lpszName, COLORREF colour);
    int InsertColor(int nIndex, LPCTSTR lpszName, COLORREF colour);
    COLORREF GetColor(int nIndex) const;
    COLORREF GetSelectedColor() const;
    CString GetSelectedColorName() const;
    // Selects the first entry of the colour; CB_ERR when none has it.
    int SelectColor(COLORREF colour);

private:
    void ShowSwatch(int nIndex, COLORREF colour);
};

// ---- thumbnails ---------------------------------------------------------------------
// Sent up by a thumbnail (wParam = the CThumbnailButton*, lParam 0) and
// forwarded unchanged by the panel to its parent.
constexpr UINT WM_THUMBNAIL_SELECTED = 0xFB8;    // left press
constexpr UINT WM_THUMBNAIL_GONE = 0xFB9;        // forwarded unchanged
constexpr UINT WM_THUMBNAIL_DBLCLICKED = 0xFBA;  // double click

// The alarm's block a thumbnail of the alarm pane carries (1116 bytes): the
// first 1108 bytes of the alarm record and two values of the still's result.
#pragma pack(push, 1)
struct tagThumbNailAlarmEventInfo {
    int32_t AlarmEventID;
    BYTE Reserved4[56];
    int32_t DeviceTime;
    int32_t DeviceTimezone;
    int32_t DeviceDST;
    int32_t EventItemID;
    char EventItemName[256];
    int32_t DeviceID;
    char DeviceName[256];
    int32_t EventChannelNumber;
    char EventChannelName[256];
    char Comment[256];
    int32_t StillResult1;
    int32_t StillResult2;
};
#pragma pack(pop)
static_assert(sizeof(tagThumbNailAlarmEventInfo) == 1116);
static_assert(offsetof(tagThumbNailAlarmEventInfo, DeviceTime) == 60);
static_assert(offsetof(tagThumbNailAlarmEventInfo, EventItemID) == 72);
static_assert(offsetof(tagThumbNailAlarmEventInfo, DeviceID) == 332);
static_assert(offsetof(tagThumbNailAlarmEventInfo, EventChannelNumber) == 592);
static_assert(offsetof(tagThumbNailAlarmEventInfo, Comment) == 852);
static_assert(offsetof(tagThumbNailAlarmEventInfo, StillResult1) == 1108);

class CThumbNailControl;

class CThumbnailButton : public CWnd, public CZyvDrawnPart {
    DECLARE_DYNAMIC(CThumbnailButton)
public:
    // Loads the picture scaled to the given size; the caption is the time
    // of day ("%H:%M:%S", local time).
    CThumbnailButton(int64_t time, LPCTSTR fileName, int pictureWidth, int pictureHeight);
    ~CThumbnailButton() override;

    BOOL Create(CThumbNailControl* pPanel, const RECT& rect);
    int64_t GetTime() const { return m_time; }
    BOOL IsValid() const { return m_hasPicture; }
    BOOL IsSelected() const { return m_selected; }
    BOOL IsHovered() const { return m_hover; }
    BOOL IsPressed() const { return m_pressed; }
    void ClearSelection();
    const CString& GetCaption() const { return m_caption; }
    const CString& GetFileName() const { return m_file; }
    // The alarm block of a thumbnail added with one (zeroed otherwise).
    const tagThumbNailAlarmEventInfo& GetAlarmEventInfo() const { return m_info; }
    void SetAlarmEventInfo(const tagThumbNailAlarmEventInfo& info) { m_info = info; }

    void DrawPart(void* painter, int cx, int cy) override;

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void MoveBy(int dx, int dy);
    bool Input(UINT message);
    CThumbNailControl* m_panel = nullptr;
    BOOL m_hover = FALSE, m_pressed = FALSE, m_hasPicture = FALSE, m_valid = FALSE, m_selected = FALSE;
    int m_picW, m_picH;
    struct Picture;
    std::unique_ptr<Picture> m_picture;
    CString m_caption, m_file;
    int64_t m_time;
    tagThumbNailAlarmEventInfo m_info{};
};

class CThumbNailControl : public CWnd {
    DECLARE_DYNAMIC(CThumbNailControl)
public:
    CThumbNailControl();
    ~CThumbNailControl() override;

    void InitializeVariables(int cellWidth, int cellHeight);
    // At most n thumbnails are kept; adding more drops the oldest (0: no limit).
    void SetMaxThumbNailImageCnt(int n);
    // FALSE when the picture could not be loaded (nothing is added).
    BOOL Add(int64_t time, LPCTSTR fileName);
    BOOL Add(const tagThumbNailAlarmEventInfo& info, LPCTSTR fileName);
    void RemoveAll();
    // Removes the thumbnails of one alarm.
    void RemoveVideoImage(int alarmEventId);
    void RecalButtonPos();
    void RecalScrollBars();
    void ClearOtherSelections(CThumbnailButton* pButton);

    int GetCount() const { return static_cast<int>(m_buttons.size()); }
    CThumbnailButton* GetButton(int i) const { return m_buttons.at(static_cast<size_t>(i)); }
    // The live thumbnail whose window is hWnd; null once it is gone (window
    // handles are never reused, so a kept handle is a safe test).
    CThumbnailButton* FindButton(HWND hWnd) const;
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetXOffset() const { return m_xOffset; }
    int GetYOffset() const { return m_yOffset; }
    // The state of a scroll bar (SB_HORZ or SB_VERT).
    struct Bar {
        int min = 0, max = 0, page = 0, pos = 0, track = 0;
        bool shown = false;
    };
    const Bar& GetBar(int nBar) const { return nBar == SB_HORZ ? m_hbar : m_vbar; }

protected:
    void PreSubclassWindow() override;
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    BOOL AddButton(CThumbnailButton* b);
    void Scroll(Bar& bar, int& offset, UINT code, int trackPos);
    void DropOldest();
    int m_xOffset = 0, m_yOffset = 0, m_columns = 0, m_rows = 0, m_cellW = 0, m_cellH = 0, m_max = 0;
    std::vector<CThumbnailButton*> m_buttons;
    Bar m_hbar, m_vbar;
};
