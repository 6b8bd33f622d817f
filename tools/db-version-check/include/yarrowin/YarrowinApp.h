// Yarrowin, the setup-database version check: reads the Version row without
// changing anything and leaves one code in "CheckDBVersionResult".
#pragma once

#include <setupdb/SetupDbApp.h>

namespace yarrowin {

// The codes of "CheckDBVersionResult".
enum CheckResult : DWORD {
    kCheckFileNotFound = 1,     // the database of edition and name scheme is not there
    kCheckOtherEdition = 2,     // current revision, but the name version is another edition's
    kCheckUnreadable = 3,       // not openable, or VersionName empty or malformed
    kCheckNeedsConversion = 4,  // revision below 2.3.63, or an empty Description
    kCheckCurrent = 5,          // name version matches, revision exactly 2.3.63
    kCheckNewer = 6,            // name version matches, revision newer (or unparsable)
};

class CYarrowinApp : public setupdb::CSetupDbApp {
public:
    CYarrowinApp();
    // The whole run; writes the code (nothing for an invalid command line) and
    // returns FALSE, so the program ends.
    BOOL InitInstance() override;
    // The code of the last run, 0 when none was written.
    DWORD m_dwResult = 0;

private:
    DWORD Check();
};

}  // namespace yarrowin
