// TalPlayer, the player: started by the client as
//   TalPlayer <user id> <client window>
#include <playershell/TalPlayer.h>

#include <mfc/app.h>

#include <string>

// The one application object, built before the entry point runs.
CTalPlayerApp theApp;

// The toolkit's font and platform plug-ins keep their caches until the
// process ends; the leak checker is told about their allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    theApp.SetCommandLine(line);
    return AfxWinMain(argc, argv);
}
