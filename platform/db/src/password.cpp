/*
 * Turns passwords into salted Argon2 strings through libsodium and checks typed passwords against
 * stored ones. The prefix of the stored value picks the way: a hash is verified by libsodium,
 * anything else is compared byte for byte.
 */
#include <db/password.h>

#include <sodium.h>

#include <stdexcept>

namespace zyv::db {

namespace {
// The static local runs sodium_init once; 1 (already initialised) passes as well.
void InitSodium() {
    static const int ok = sodium_init();
    if (ok < 0) throw std::runtime_error("libsodium cannot start");
}
}  // namespace

std::string HashPassword(const std::string& password) {
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool IsPasswordHash(const std::string& stored) { return stored.rfind("$argon2", 0) == 0; }

bool VerifyPassword(const std::string& stored, const std::string& typed) {
    InitSodium();
    if (IsPasswordHash(stored)) return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
    // sodium_memcmp takes one length for both sides.
    if (stored.size() != typed.size()) return false;
    return sodium_memcmp(stored.data(), typed.data(), stored.size()) == 0;
}

}  // namespace zyv::db
