// The control bar's status box: the play mode, the speed and the date and
// time of the position, drawn on a bump-edged panel (with a shadow under the
// texts when asked).
#pragma once

#include <mfc/cstring.h>
#include <mfc/wnd.h>

#include <ctime>

namespace talplayer {
// What the box shows for a mode, a speed index and a position time (local
// time): in mode 0 nothing, in pause (256) only the mode, otherwise the mode,
// the speed and, with a position, its date and time. Modes other than 0, 1,
// 2, 3, 4 and 256 show no mode text.
struct PlayStatusTexts {
    CString mode, speed, date, time;
};
PlayStatusTexts MakePlayStatusTexts(int mode, int speedIndex, time_t position);
}  // namespace talplayer

class CWndPlayStatus : public CWnd {
public:
    CWndPlayStatus();
    void SetColors(COLORREF background, COLORREF text);
    void SetStatusFont(const char* face, int height, int weight);
    void SetShadow(BOOL on);
    void SetPlayMode(int mode);
    void SetSpeed(int index);
    void SetPositionTime(int time);

    int GetPlayMode() const { return m_nMode; }
    int GetSpeed() const { return m_nSpeed; }
    int GetPositionTime() const { return m_nTime; }
    COLORREF GetBackColor() const { return m_crBack; }
    COLORREF GetShadowColor() const { return m_crShadow; }
    BOOL HasShadow() const { return m_bShadow; }
    talplayer::PlayStatusTexts Texts() const { return talplayer::MakePlayStatusTexts(m_nMode, m_nSpeed, m_nTime); }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void Redraw();
    COLORREF m_crBack;
    COLORREF m_crText = 0;
    COLORREF m_crShadow = 0;
    char m_face[136] = "MS Sans Serif";
    int m_nHeight = 13, m_nWeight = 400;
    BOOL m_bShadow = FALSE;
    int m_nMode = 0, m_nSpeed = 1, m_nTime = 0;
};
