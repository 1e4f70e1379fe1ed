// A real minisign key pair for the updater tests, written in the text forms
// the updater reads: the `pubkey` setting and a manifest's signature text.
#pragma once

#include <sodium.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "base/base64.hpp"

namespace kavrin::testing {

// Makes a fresh libsodium Ed25519 key pair and a random 8-byte key id on construction and writes
// them in minisign's text forms. pubkey_setting packs "Ed", the id and the 32-byte public key into
// a public key file and base64-encodes the whole file; signature_text signs the package or its
// digest and adds a second signature over that signature plus the trusted comment, base64-encoded
// the same way.
struct SigningKey {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  std::string key_id = std::string(8, '\0');

  SigningKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key, secret_key);
    randombytes_buf(key_id.data(), key_id.size());
  }

  static std::string text(const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
  }

  std::string sign(std::string_view message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key);
    return text(sig, sizeof sig);
  }

  std::string pubkey_setting() const {
    const std::string file = "untrusted comment: minisign public key\n" +
                             base64_encode("Ed" + key_id + text(public_key, 32)) + "\n";
    return base64_encode(file);
  }

  // 'D' signs the BLAKE2b-512 digest, 'd' the package itself.
  std::string signature_text(std::string_view package, char algorithm = 'D',
                             std::string trusted = "timestamp:1718000000\tversion:1.6.0") const {
    std::string message(package);
    // For 'D' the signed message is the unkeyed 64-byte BLAKE2b hash of the package instead of its
    // bytes.
    if (algorithm == 'D') {
      unsigned char digest[64];
      crypto_generichash(digest, sizeof digest,
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(),
                         nullptr, 0);
      message = text(digest, sizeof digest);
    }
    const std::string signature = sign(message);
    // The last line signs the raw signature bytes followed by the trusted comment, so altering
    // either one breaks it.
    const std::string file = "untrusted comment: signature from minisign secret key\n" +
                             base64_encode(std::string("E") + algorithm + key_id + signature) +
                             "\ntrusted comment: " + trusted + "\n" +
                             base64_encode(sign(signature + trusted)) + "\n";
    return base64_encode(file);
  }
};

}  // namespace kavrin::testing
