// Sorvalint: records "MDAC" under the installer's results key.
#include <sorvalint/SorvalintApp.h>

sorvalint::CSorvalintApp theApp;

int main() {
    theApp.InitInstance();
    return 0;
}
