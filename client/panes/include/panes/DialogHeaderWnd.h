// The banner across the top of a dialog: a white band with an optional icon,
// a bold title and a smaller description, closed by a 3-D edge.
#pragma once

#include <mfc/afxwin.h>

#include <vector>

class CDialogHeaderWnd : public CWnd {
public:
    // The room the host dialog gives the banner at its top.
    static constexpr int kHostGrowth = 30;

    void SetTitle(const CString& text);
    void SetDescription(const CString& text);
    void SetIcon(HICON icon);
    const CString& GetTitle() const { return m_strTitle; }
    const CString& GetDescription() const { return m_strDescription; }
    HICON GetIcon() const { return m_hIcon; }
    // The band's height: the largest of 60, the icon and the two text lines
    // with their margins.
    int BandHeight() const;

    // Makes the host 30 pixels taller and creates the banner across its top;
    // nothing for a host without a window.
    BOOL Init(CWnd* pHost);
    // Moves the host's listed child controls 30 pixels down, sizes kept.
    static void MoveControlsDown(CWnd* pHost, const std::vector<UINT>& ids);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);
    CString m_strTitle, m_strDescription;
    HICON m_hIcon = nullptr;
};
