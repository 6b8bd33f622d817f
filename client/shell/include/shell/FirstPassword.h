// The first password of a fresh installation: the stock administrator has no
// password until the installation gives it one. The run command generates
// one, hands it to the program on its standard input and shows it once.
#pragma once

#include <string>

namespace shell {

// Stores the salted hash of `password` for the administrator ("Администратор")
// of the installation's setup database, only while that user has no password
// yet. 0 when stored, 1 when the user already has a password, 2 when the
// database or the user cannot be reached, 3 for an unusable password.
int SetFirstAdministratorPassword(const std::string& password);

}  // namespace shell
