// TalPlayer, the player: started by the client as
//   TalPlayer <user id> <client window>
#include <playershell/TalPlayer.h>

#include <mfc/app.h>
#include <mfc/leaks.h>

#include <string>

// The one application object, built before the entry point runs.
CTalPlayerApp theApp;

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    theApp.SetCommandLine(line);
    return AfxWinMain(argc, argv);
}
