// The crash feedback prompt (dialog 137) and the two handlers the crash
// feedback service calls: the software information of the report and the
// operator's answer.
#pragma once

#include <mfc/afxwin.h>

class CDialogFeedback : public CDialog {
public:
    enum { IDD = 137 };
    CDialogFeedback() : CDialog(IDD) {}
};

// Replaces text with "[SoftwareInfo]\n", one line per module ("%-3d %-24s
// v%s\n": the client, the device plug-in manager, each loaded plug-in) and
// an empty line.
void FeedbackSoftwareInfoHandler(CString& text, void* context);
// 1 when the operator chose "Send Report", else 0.
int FeedbackPromptHandler(void* context);
