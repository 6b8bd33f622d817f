// A toolbar with true-colour button images: one image strip for the normal
// state, one for the button under the mouse (hot) and one for disabled
// buttons, each cut into cells of the button width.
//
// The buttons come from the toolbar resource (LoadToolBar); their states
// follow TB_ENABLEBUTTON and the command updates as on any toolbar. When a
// button's tip is wanted the bar asks its owner with TTN_NEEDTEXT (the
// command id in idFrom) and falls back to the button's own tip.
#pragma once

#include <mfc/bars.h>
#include <mfc/commctrl.h>

#include <memory>

#ifndef TB_ENABLEBUTTON
#define TB_ENABLEBUTTON (WM_USER + 1)
#endif
#ifndef TB_ISBUTTONENABLED
#define TB_ISBUTTONENABLED (WM_USER + 9)
#endif
#ifndef TB_SETHOTITEM
#define TB_SETHOTITEM (WM_USER + 72)
#endif

class CTrueColorToolBar : public CToolBar {
    DECLARE_DYNAMIC(CTrueColorToolBar)
public:
    CTrueColorToolBar();
    ~CTrueColorToolBar() override;

    // The images of the three states from bitmap resources (0: the state
    // shows the normal images); FALSE when the normal strip is missing or
    // the bar has no buttons.
    BOOL LoadTrueColorToolBar(int nBtnWidth, UINT uToolBar, UINT uToolBarHot = 0, UINT uToolBarDisabled = 0);

    // The button shown as under the mouse (-1 none), as the mouse does.
    void SetHotItem(int nIndex);
    int GetHotItem() const { return m_hot; }
    // The tip of the button: the owner's answer to TTN_NEEDTEXT, else the
    // button's own.
    CString GetTipText(int nIndex);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Strips;
    void ApplyImages();
    std::unique_ptr<Strips> m_strips;
    int m_hot = -1;
};
