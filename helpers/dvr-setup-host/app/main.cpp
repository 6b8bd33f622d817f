// Kessimor: hosts a DVR setup library's window and tells the window on its
// command line what the setup came to.
#include <kessimor/Kessimor.h>

kessimor::CKessimorApp theApp;

// The toolkit's font and platform plug-ins keep their caches until the
// process ends; the leak checker is told about their allocations only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libglib-2.0.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    return AfxWinMain(argc, argv);
}
