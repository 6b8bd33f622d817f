// Pimbrosk: sets "QNRecordingPE" aside on every fixed drive.
#include <pimbrosk/PimbroskApp.h>

pimbrosk::CPimbroskApp theApp;

int main() {
    theApp.InitInstance();
    return 0;
}
