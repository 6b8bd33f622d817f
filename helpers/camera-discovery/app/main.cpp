// Pelandro: reports the cameras the discovery library finds to the window
// named on its command line until it is ended.
#include <pelandro/Pelandro.h>

#include <mfc/leaks.h>

pelandro::CPelandroApp theApp;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    return AfxWinMain(argc, argv);
}
