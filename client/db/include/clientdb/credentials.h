// Credentials the system must send on (device, FTP, mail passwords) are kept
// sealed in the setup database: every reader and writer of such a column goes
// through these two calls.
//
// The sealing key is an installation setting beside the setup database's
// connection (value "CredentialKey" of the database settings key, 64
// hexadecimal digits): every station that shares one server configuration
// installs the same key with the same "Server" value and so reads the same
// rows. The first seal of an installation without a key makes one and stores
// it.
#pragma once

#include <cstddef>
#include <string>

namespace clientdb {

// Length limit, in characters, of a column that holds a sealed credential:
// the sealed form of a 255-byte text (the widest credential field of the
// records) fits.
constexpr int kSealedTextLength = 512;

// The stored form of a credential: "$zs1$" and the base64 text of a fresh
// nonce with the authenticated ciphertext. An empty credential stays empty.
// Throws std::runtime_error when the installation has no key and none can be
// stored (nothing is written then).
std::string SealCredential(const std::string& plain);

// The credential a stored value holds: a sealed value opened with the
// installation's key; a value stored before sealing (no "$zs1$" mark) as it
// stands. A sealed value that does not open (another installation's key, a
// damaged text) gives "".
std::string OpenCredential(const std::string& stored);

// Overwrites an opened credential and empties it (a text, or a field of a
// record).
void WipeCredential(std::string& plain);
void WipeCredential(char* field, size_t size);

// True for a value SealCredential wrote.
bool IsSealedCredential(const std::string& stored);

}  // namespace clientdb
