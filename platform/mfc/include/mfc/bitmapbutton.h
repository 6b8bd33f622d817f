// The owner-drawn button with up to four pictures (normal, selected, focus,
// disabled), each a bitmap resource of the program. LoadBitmaps replaces the
// pictures; FALSE when the normal picture is not among the resources (the
// other pictures are optional, 0 for none), as the class library answers.
#pragma once

#include <mfc/controls.h>
#include <mfc/resource.h>

class CBitmapButton : public CButton {
public:
    BOOL LoadBitmaps(UINT nIDBitmapResource, UINT nIDBitmapResourceSel = 0, UINT nIDBitmapResourceFocus = 0,
                     UINT nIDBitmapResourceDisabled = 0) {
        m_nBitmapIDs[0] = nIDBitmapResource;
        m_nBitmapIDs[1] = nIDBitmapResourceSel;
        m_nBitmapIDs[2] = nIDBitmapResourceFocus;
        m_nBitmapIDs[3] = nIDBitmapResourceDisabled;
        return nIDBitmapResource != 0 && zyv::res::FindBitmap(nIDBitmapResource) != nullptr;
    }
    // The resource ids of the pictures as last loaded (0 = none).
    UINT GetBitmapID(int nWhich) const { return nWhich >= 0 && nWhich < 4 ? m_nBitmapIDs[nWhich] : 0; }

private:
    UINT m_nBitmapIDs[4] = {0, 0, 0, 0};
};
