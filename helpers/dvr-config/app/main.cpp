// Tulverin: edits one DVR's settings through its configuration control.
#include <tulverin/Tulverin.h>

tulverin::CTulverinApp theApp;

// The toolkit's font and platform plug-ins keep their caches until the
// process ends; the leak checker is told about their allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    // The arguments as the C run-time splits them (blanks, double quotes).
    for (int i = 1; i < argc; ++i) theApp.m_args.emplace_back(argv[i]);
    return AfxWinMain(argc, argv);
}
