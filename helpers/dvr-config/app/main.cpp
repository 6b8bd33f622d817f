// Tulverin: edits one DVR's settings through its configuration control.
#include <tulverin/Tulverin.h>

#include <mfc/leaks.h>

tulverin::CTulverinApp theApp;

int main(int argc, char** argv) {
    // The arguments as the C run-time splits them (blanks, double quotes).
    for (int i = 1; i < argc; ++i) theApp.m_args.emplace_back(argv[i]);
    return AfxWinMain(argc, argv);
}
