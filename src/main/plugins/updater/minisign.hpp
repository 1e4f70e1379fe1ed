// Verification of minisign signatures on update packages, on libsodium's
// Ed25519 and BLAKE2b-512.
//
// The package arrives in pieces. `PackageVerifier` takes each piece as it
// comes: for a prehashed ('ED') signature a thread of its own feeds the
// pieces to a streaming BLAKE2b state while later ones arrive;
// for a plain ('Ed') signature Ed25519 needs the whole message at once, so the
// verifier checks its own buffer at the end. Either way the verifier owns the
// package and hands it out only once everything has verified, so no
// unverified byte can reach the disk or the resource table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "main/plugins/updater/package_buffer.hpp"

namespace kavrin::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // 'ED': signs the BLAKE2b-512 digest of the package
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Both take the Base64 form of the key or signature file.
Result<MinisignPublicKey> parse_public_key(std::string_view base64_text);
Result<MinisignSignature> parse_signature(std::string_view base64_text);

// The signed-version rule: the first TAB-separated "version:" field of the
// trusted comment must name the announced version.
Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view announced_version, bool require_signed_version);

struct VerifyInput {
  std::string public_key;  // the `pubkey` setting (Base64 of the key file)
  std::string signature;   // the manifest's signature text for this platform
  std::string announced_version;
  bool require_signed_version = false;
};

class PackageVerifier {
 public:
  explicit PackageVerifier(VerifyInput input);
  ~PackageVerifier();
  PackageVerifier(PackageVerifier&&) noexcept;
  PackageVerifier& operator=(PackageVerifier&&) noexcept;

  // Room for a package announced as `size` bytes; only a hint.
  void reserve(std::uint64_t size);
  void append(std::span<const std::uint8_t> piece);

  // Runs every check in order (key, signature text, key id, signature, global
  // signature, signed version) and gives the package only when all pass.
  Result<Bytes> finish() &&;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole check over a package held in memory.
Result<void> verify_package(std::span<const std::uint8_t> package, const VerifyInput& input);

}  // namespace kavrin::updater
