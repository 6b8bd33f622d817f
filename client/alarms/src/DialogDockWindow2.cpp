#include <alarms/DialogDockWindow2.h>

void CDialogDockWindow2::OnAction(int, ACTION_PARAM&, void*) { ++m_nActionResults; }
