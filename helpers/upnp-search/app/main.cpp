// Ostrabel: reports the UPnP root devices of the local network to the window
// named on its command line, then ends.
#include <ostrabel/OstrabelDlg.h>

ostrabel::COstrabelApp theApp;

// The toolkit's font and platform plug-ins keep their caches until the
// process ends, and the UPnP library loses the texts of the event
// subscriptions it gives up when its client is unregistered; the leak
// checker is told about their allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\nleak:libupnp.so\n";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    return AfxWinMain(argc, argv);
}
