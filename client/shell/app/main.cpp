// Talvora, the operator client.
//
//   Talvora                          starts the client
//   Talvora --set-first-password     reads a password from the standard input
//                                    and gives it to the installation's
//                                    administrator while he has none yet
#include <shell/FirstPassword.h>
#include <shell/Talvora.h>

#include <mfc/app.h>

#include <cstring>
#include <iostream>
#include <string>

// The one application object, built before the entry point runs.
CTalvoraApp theApp;

// The toolkit's font and platform plug-ins keep their caches until the
// process ends (on an X display also the session-bus library the platform
// plug-in opens, and Mesa's software driver behind the wall's OpenGL keeps a
// few blocks of its screen past the context's end), and the PostgreSQL ODBC
// driver loses a block inside SQLExecute when its server goes away under a
// statement; the leak checker is told about their allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\n"
           "leak:_dri.so\nleak:psqlodbca.so\n";
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--set-first-password") == 0) {
        std::string password;
        std::getline(std::cin, password);
        int result = shell::SetFirstAdministratorPassword(password);
        for (char& c : password) c = 0;
        return result;
    }
    return AfxWinMain(argc, argv);
}
