// Ostrabel: reports the UPnP root devices of the local network to the window
// named on its command line, then ends.
#include <ostrabel/OstrabelDlg.h>

#include <mfc/leaks.h>

ostrabel::COstrabelApp theApp;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    return AfxWinMain(argc, argv);
}
