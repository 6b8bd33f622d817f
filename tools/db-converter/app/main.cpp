// Holmtrev <edition 0-3> <name scheme 0-1>: converts the setup database to
// the current revision for the installer ("ConvertDBResult" under the
// results key).
#include <holmtrev/HolmtrevApp.h>

#include <string>

holmtrev::CHolmtrevApp theApp;

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) theApp.m_strCmdLine += std::string(i > 1 ? " " : "") + argv[i];
    theApp.InitInstance();
    return 0;
}
