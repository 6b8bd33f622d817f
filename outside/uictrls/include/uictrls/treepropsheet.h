// CTreePropSheet: a property sheet that can show its pages in a tree or, as
// the NVR setup uses it, as tabs. Only the tab mode is built: the tree mode
// switch is taken and ignored.
#pragma once

#include <mfc/propsheet.h>

class CTreePropSheet : public CPropertySheet {
public:
    explicit CTreePropSheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0)
        : CPropertySheet(pszCaption, pParentWnd, iSelectPage) {}
    // FALSE: the pages show as tabs (the only mode here).
    BOOL SetTreeViewMode(BOOL bTreeViewMode = TRUE, BOOL bPageCaption = FALSE, BOOL bTreeImages = FALSE) {
        m_bTreeViewMode = bTreeViewMode;
        return !bTreeViewMode;
    }
    BOOL IsTreeViewMode() const { return m_bTreeViewMode; }

private:
    BOOL m_bTreeViewMode = FALSE;
};
