// The operator script of the program's tests. Only when the environment
// names a script (ZYV_UI_SCRIPT) does the program answer its dialogs and
// message boxes from it and run its steps once the main frame is shown; it
// writes what it saw to ZYV_UI_LOG. Without the variable nothing here runs.
#pragma once

class CMainFrame;

namespace shell {

// Reads the script and installs the dialog and message-box answers.
void StartUiScript();
// Runs the script's frame steps, one per tick, on the user-interface thread.
void OnMainFrameShown(CMainFrame* frame);

}  // namespace shell
