/*
 * Writes the software section of a feedback text and runs the feedback dialog. The section has one
 * numbered line per module with its file name and version: the program itself, the plug-in
 * manager, then the plug-ins the manager holds.
 */
#include <shell/DialogFeedback.h>

#include <zyvcommon/ModVersion.h>
#include <zyvcommon/Path.h>
#include <zyvdpm/ZyvDPM.h>

namespace {

// Turns a version such as 1,2,0,5 into 1.2.0.5. The parameter is a copy, so the caller's text
// keeps its commas.
CString Dotted(CString version) {
    version.Replace(",", ".");
    return version;
}

void AppendLine(CString& text, int number, const CString& name, const CString& version) {
    CString line;
    line.Format("%-3d %-24s v%s\n", number, name.GetString(), Dotted(version).GetString());
    text += line;
}

}  // namespace

void FeedbackSoftwareInfoHandler(CString& text, void*) {
    text = "[SoftwareInfo]\n";
    CZyvDPM* dpm = CSingleTone<CZyvDPM>::GetInstance();
    nsPath::CPath self = nsPath::GetModuleFileNameA(nullptr);
    CModVersion own(static_cast<HINSTANCE>(nullptr), "", "");
    AppendLine(text, 1, self.GetName(), own.GetFileVersion());
    if (dpm) {
        const CModVersion& v = dpm->GetModVersion();
        AppendLine(text, 2, v.IsReleaseModule() ? "ZyvDPM.dll" : "ZyvDPM_d.dll", v.GetFileVersion());
        int number = 3;
        for (int i = 0; i < dpm->GetCount(); ++i) {
            CZyvDP* dp = dpm->GetAt(i);
            // An empty slot uses up no number, so the plug-ins count on from 3 without gaps.
            if (!dp) continue;
            nsPath::CPath path = nsPath::GetModuleFileNameA(dp->GetDPInstance());
            AppendLine(text, number++, path.GetName(), dp->GetModVersion().GetFileVersion());
        }
    } else {
        AppendLine(text, 2, "ZyvDPM.dll", "");
    }
    text += "\n";
}

int FeedbackPromptHandler(void*) {
    CDialogFeedback dlg;
    return dlg.DoModal() == IDOK ? 1 : 0;
}
