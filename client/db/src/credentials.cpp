/*
 * Seals short texts with libsodium's secretbox under a key of the installation, and opens them
 * again. The sealed form is a mark followed by the base64 of nonce, authentication tag and
 * ciphertext. The key comes as hex from the database settings and is cached per install root
 * behind a mutex. Sealing creates a missing key, while opening does not; text without the mark is
 * returned by OpenCredential as it stands.
 */
#include <clientdb/credentials.h>

#include <clientdb/connect.h>

#include <win/registry.h>
#include <win/roots.h>

#include <sodium.h>

#include <array>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace clientdb {

namespace {

constexpr char kMark[] = "$zs1$";
// The array size counts the terminator, hence the subtraction: five characters.
constexpr size_t kMarkLength = sizeof kMark - 1;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Accepts exactly 64 hex digits. After a failure the key may be partly written, so it counts only
// when the result is true.
bool KeyFromText(const std::string& text, Key& key) {
    size_t length = 0;
    return text.size() == key.size() * 2 &&
           sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &length, nullptr) == 0 &&
           length == key.size();
}

// The installation's key, read once per install root (tests move the root).
struct KeyCache {
    std::mutex lock;
    std::string root;
    bool loaded = false;
    bool present = false;
    Key key{};
};

KeyCache& Cache() {
    static KeyCache cache;
    return cache;
}

// The key of the current root; with `create`, a missing key is made and
// stored first. False when there is none (or it cannot be stored).
bool InstallationKey(Key& out, bool create) {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    KeyCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    const std::string root = zyv::InstallRoot();
    // A missing key is remembered too: until the root changes, only a call with create looks for
    // it again.
    if (!c.loaded || c.root != root) {
        c.root = root;
        c.loaded = true;
        c.present = KeyFromText(LoadDatabaseSettings().credentialKey, c.key);
    }
    if (!c.present && create) {
        std::string text = EnsureCredentialKey();
        c.present = KeyFromText(text, c.key);
    }
    if (c.present) out = c.key;
    return c.present;
}

}  // namespace

bool IsSealedCredential(const std::string& stored) { return stored.compare(0, kMarkLength, kMark) == 0; }

// An empty text stays empty. Without a key this throws, so plain text is never returned in place
// of a sealed one.
std::string SealCredential(const std::string& plain) {
    if (plain.empty()) return "";
    Key key;
    if (!InstallationKey(key, true)) throw std::runtime_error("the installation has no credential key");
    // Five characters need 24 + 16 + 5 = 45 bytes, which become 60 base64 characters behind the
    // mark.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    // A fresh nonce for each call, as secretbox needs; sealing the same text twice gives different
    // results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), kBase64);
    text.resize(text.size() - 1);  // the terminator
    return kMark + text;
}

std::string OpenCredential(const std::string& stored) {
    if (!IsSealedCredential(stored)) return stored;
    Key key;
    if (!InstallationKey(key, false)) return "";
    std::vector<unsigned char> box(stored.size());
    size_t length = 0;
    // Anything shorter than nonce and tag is refused, or the length subtractions below would wrap
    // around.
    if (sodium_base642bin(box.data(), box.size(), stored.data() + kMarkLength, stored.size() - kMarkLength, nullptr,
                          &length, nullptr, kBase64) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        sodium_memzero(key.data(), key.size());
        return "";
    }
    const unsigned char* nonce = box.data();
    const unsigned char* sealed = nonce + crypto_secretbox_NONCEBYTES;
    const size_t sealedLength = length - crypto_secretbox_NONCEBYTES;
    std::string plain(sealedLength - crypto_secretbox_MACBYTES, '\0');
    // Fails when the key is another one or any byte was changed; the caller then gets an empty
    // text.
    const bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), sealed, sealedLength,
                                               nonce, key.data()) == 0;
    sodium_memzero(key.data(), key.size());
    if (!ok) return "";
    return plain;
}

void WipeCredential(std::string& plain) {
    // Must come before clear(), after which the size is zero and nothing would be wiped.
    sodium_memzero(plain.data(), plain.size());
    plain.clear();
}

void WipeCredential(char* field, size_t size) { sodium_memzero(field, size); }

}  // namespace clientdb
