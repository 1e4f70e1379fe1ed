#include "main/plugins/updater/blake2b.hpp"

#include <sodium.h>

#include <new>

#ifdef KAVRIN_BLAKE2B_LIBCRYPTO
#include <openssl/evp.h>
#endif

namespace kavrin::updater {

// Where libcrypto is linked anyway (through libcurl), its BLAKE2b runs about
// 1.6 times as fast as libsodium's, which otherwise bounds how fast a package
// can arrive and be verified. A libcrypto that cannot offer it (a FIPS-only
// configuration) leaves libsodium's.
struct Blake2b512::State {
#ifdef KAVRIN_BLAKE2B_LIBCRYPTO
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
#endif
  crypto_generichash_state sodium{};
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>()) {
#ifdef KAVRIN_BLAKE2B_LIBCRYPTO
  state_->context = EVP_MD_CTX_new();
  if (!state_->context) throw std::bad_alloc();
  if (EVP_DigestInit_ex(state_->context, EVP_blake2b512(), nullptr) == 1) return;
  EVP_MD_CTX_free(state_->context);
  state_->context = nullptr;
#endif
  crypto_generichash_init(&state_->sodium, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(std::span<const std::uint8_t> bytes) {
#ifdef KAVRIN_BLAKE2B_LIBCRYPTO
  if (state_->context) {
    EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
    return;
  }
#endif
  crypto_generichash_update(&state_->sodium, bytes.data(), bytes.size());
}

Blake2bDigest Blake2b512::finish() && {
  Blake2bDigest digest{};
#ifdef KAVRIN_BLAKE2B_LIBCRYPTO
  if (state_->context) {
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest.data(), &length);
    return digest;
  }
#endif
  crypto_generichash_final(&state_->sodium, digest.data(), digest.size());
  return digest;
}

}  // namespace kavrin::updater
