// Yarrowin <edition 0-3> <name scheme 0-1>: checks the setup database's
// revision for the installer ("CheckDBVersionResult" under the results key).
#include <yarrowin/YarrowinApp.h>

#include <string>

yarrowin::CYarrowinApp theApp;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    theApp.InitInstance();
    return 0;
}
