// Brisvane, the map viewer: started by the client as
//   Brisvane <user id> <user group id> <client window>
#include <siteviewer/Brisvane.h>

#include <mfc/app.h>
#include <mfc/leaks.h>

#include <string>

CBrisvaneApp theApp;

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    theApp.SetCommandLine(line);
    return AfxWinMain(argc, argv);
}
