// Kessimor: hosts a DVR setup library's window and tells the window on its
// command line what the setup came to.
#include <kessimor/Kessimor.h>

#include <mfc/leaks.h>

kessimor::CKessimorApp theApp;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    return AfxWinMain(argc, argv);
}
