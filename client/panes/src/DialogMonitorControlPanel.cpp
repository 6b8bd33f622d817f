#include <panes/DialogMonitorControlPanel.h>

#include <shell/FrameRecords.h>
#include <shell/MainFrame.h>

#include <videowall/TalvoraView.h>
#include <videowall/WndMonitor.h>
#include <videowall/WndMonitorManager.h>

void CDialogMonitorControlPanel::GoToPreset(int nPreset, int nSpeed) {
    if (!_pMainFrame) return;
    auto* view = dynamic_cast<CTalvoraView*>(_pMainFrame->m_pMainView);
    CWndMonitorManager* grid = view ? view->GetGrid() : nullptr;
    if (!grid || grid->m_nSelected < 0 || grid->m_nSelected >= 64 || !grid->m_pMonitors[grid->m_nSelected]) return;
    const CWndMonitor* tile = grid->m_pMonitors[grid->m_nSelected];
    tagMonitorCommandInfo rec{};
    rec.nType = MONITOR_CMD_PTZ;
    rec.nSelector = GRID_MAIN;
    rec.SetBlock(tile->m_info);
    tagPTZCommandParam param{tile->m_info.nCameraNumber, 21, nPreset, nSpeed};
    _pMainFrame->SendMessage(WM_PTZCOMMAND, reinterpret_cast<WPARAM>(&rec), reinterpret_cast<LPARAM>(&param));
}
