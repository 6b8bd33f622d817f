// Login passwords at rest: salted hashes (libsodium's Argon2id string form).
// Every reader of a stored password compares through VerifyPassword.
#pragma once

#include <string>

namespace zyv::db {

// The stored form of a password: "$argon2id$...", at most 128 characters.
std::string HashPassword(const std::string& password);
// True when the typed password matches the stored value. A stored value that
// is not a hash (a file written before hashing) is compared as clear text,
// in constant time. An empty stored value matches only an empty password.
bool VerifyPassword(const std::string& stored, const std::string& typed);
// True when the stored value is already a hash (so a clear one can be upgraded).
bool IsPasswordHash(const std::string& stored);

}  // namespace zyv::db
