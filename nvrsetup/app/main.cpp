// Quorlan, the NVR's remote setup program:
//
//   Quorlan <address> <port> <user> [<password>]
//
// Talvora's remote-setup launcher hands the password through the inherited
// pipe; a fourth value is taken when none was handed over.
#include <quorlan/Quorlan.h>

#include <mfc/app.h>
#include <mfc/leaks.h>

#include <string>

CQuorlanApp theApp;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (i > 1) theApp.m_strCommandLine += ' ';
        theApp.m_strCommandLine += argv[i];
    }
    return AfxWinMain(argc, argv);
}
