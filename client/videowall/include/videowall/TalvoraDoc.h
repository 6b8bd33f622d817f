// The document of all three document templates of the client (live view,
// playback view, configuration view); it holds no data of its own.
#pragma once

#include <mfc/afxwin.h>

class CTalvoraDoc : public CDocument {
    DECLARE_DYNCREATE(CTalvoraDoc)
public:
    CTalvoraDoc() = default;
};
