// The document class and the two empty views the application's templates name.
#include <videowall/TalvoraDoc.h>
#include <videowall/ViewConfig.h>
#include <videowall/ViewPlayback.h>

IMPLEMENT_DYNCREATE(CTalvoraDoc, CDocument)
IMPLEMENT_DYNCREATE(CViewPlayback, CView)
IMPLEMENT_DYNCREATE(CViewConfig, CView)
