/*
 * Sorts the setup database into one of six codes: InitInstance parses the arguments, prepares the
 * paths, and Check stops at the first test that decides.
 */
#include <yarrowin/YarrowinApp.h>

namespace yarrowin {

CYarrowinApp::CYarrowinApp() : CSetupDbApp("CheckDBVersionResult", 63) {}

DWORD CYarrowinApp::Check() {
    if (!DatabaseFileExists(m_strDatabasePath)) return kCheckFileNotFound;
    if (!ReadDatabaseVersion(m_strDatabasePath)) return kCheckUnreadable;
    // Tested before the edition, so an old database of another edition gives 4, not 2.
    if (m_installedRevision.needsConversion) return kCheckNeedsConversion;
    if (m_installedName.c == m_nEdition && m_installedName.d == m_targetName.d)
        return PackedInstalledRevision() == PackedTargetRevision() ? kCheckCurrent : kCheckNewer;
    return kCheckOtherEdition;
}

BOOL CYarrowinApp::InitInstance() {
    m_dwResult = 0;
    if (!ParseCommandLine()) return FALSE;
    LoadInstallDir();
    PrepareTargets();
    m_dwResult = Check();
    WriteResult(m_dwResult);
    return FALSE;
}

}  // namespace yarrowin
