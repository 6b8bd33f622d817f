// Talvora, the operator client.
//
//   Talvora                          starts the client
//   Talvora --set-first-password     reads a password from the standard input
//                                    and gives it to the installation's
//                                    administrator while he has none yet
#include <shell/FirstPassword.h>
#include <shell/Talvora.h>

#include <mfc/app.h>
#include <mfc/leaks.h>

#include <cstring>
#include <iostream>
#include <string>

// The one application object, built before the entry point runs.
CTalvoraApp theApp;

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--set-first-password") == 0) {
        std::string password;
        std::getline(std::cin, password);
        int result = shell::SetFirstAdministratorPassword(password);
        for (char& c : password) c = 0;
        return result;
    }
    return AfxWinMain(argc, argv);
}
