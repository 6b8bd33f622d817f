// Sorvalint: writes "MDAC" (1 or 0) under the installer's results key: 1 when
// the data-access components' version passes the test for 2.80 or later.
//
// Nothing on this platform writes "SOFTWARE\Microsoft\DataAccess"
// "FullInstallVer" (the data access here is unixODBC with the project's
// drivers), so the decision normally rests on the "MDACVer" text the
// installer records.
#pragma once

#include <mfc/app.h>

#include <string>

namespace sorvalint {

extern const char kDataAccessKey[];   // "SOFTWARE\Microsoft\DataAccess"
extern const char kMdacResultsKey[];  // "Software\Talvora\MDB20"

// The version test: the text before the first dot is at least 2 and the text
// between it and the next dot at least 80 (a missing dot makes its part
// empty, which reads 0).
bool PassesVersionTest(const std::string& version);

class CSorvalintApp : public CWinApp {
public:
    // The whole run; returns FALSE, so the program ends.
    BOOL InitInstance() override;
    BOOL ReadInstalledMdacVersion();
    BOOL ReadRecordedMdacVersion();
    void WriteMdacResult(DWORD code);

    std::string m_strInstalledVersion;
    std::string m_strRecordedVersion;
    DWORD m_dwResult = 0;
};

}  // namespace sorvalint
