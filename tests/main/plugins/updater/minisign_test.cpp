/*
 * Tests the minisign checks behind verify_package and the streaming PackageVerifier. SigningKey
 * makes a libsodium Ed25519 key pair and writes the Base64 pubkey setting and the Base64 four-line
 * signature file in minisign's layout. MinisignTest feeds these to the verifier, either as they
 * are or as copies with one line swapped by with_line. The cases cover both algorithms, both line
 * endings, streamed input, forged or foreign signatures, malformed keys and signature texts, and
 * matching the signed version against the announced one.
 */
#include "main/plugins/updater/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>

#include "base/base64.hpp"

namespace kavrin::updater {
namespace {

std::string as_text(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A real key pair, written out in the minisign text formats.
struct SigningKey {
  std::uint8_t public_key[crypto_sign_PUBLICKEYBYTES];
  std::uint8_t secret_key[crypto_sign_SECRETKEYBYTES];
  // Eight random bytes name the key in both the key file and each signature line. A mismatch is
  // reported as a different key.
  std::string key_id;

  SigningKey() {
    // sodium_init must succeed before any other libsodium call. It returns 1 when the library is
    // already initialised, so the check is >= 0.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key, secret_key);
    key_id.resize(8);
    randombytes_buf(key_id.data(), key_id.size());
  }

  // Returns the detached 64-byte Ed25519 signature of message as raw bytes in a string.
  std::string sign(std::string_view message) const {
    std::uint8_t sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const std::uint8_t*>(message.data()),
                         message.size(), secret_key);
    return as_text(sig, sizeof sig);
  }

  // The `pubkey` setting: Base64 of the two-line key file.
  std::string pubkey_setting() const {
    char hex[17];
    // The comment's hex id writes the key-id bytes from last to first, two uppercase digits each.
    // snprintf's size of 3 leaves room for the NUL, which the next digit pair overwrites.
    for (int i = 0; i < 8; ++i)
      std::snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned char>(key_id[7 - i]));
    const std::string file = "untrusted comment: minisign public key " + std::string(hex) + "\n" +
                             base64_encode("Ed" + key_id + as_text(public_key, 32)) + "\n";
    return base64_encode(file);
  }

  struct SignatureParts {
    // 'D' prehashes the package and 'd' signs it directly. The defaults give a valid prehashed
    // file with "\n" line endings.
    char algorithm = 'D';
    std::string trusted_comment = "timestamp:1718000000\tfile:Kavrin_1.6.0_x64-setup.exe";
    std::string line_end = "\n";
  };

  // The manifest's signature text: Base64 of the four-line signature file.
  std::string signature_text(std::string_view package, const SignatureParts& parts) const {
    std::string message(package);
    // For 'D' the signed message is the unkeyed 64-byte BLAKE2b hash of the package; for any other
    // byte it is the package itself.
    if (parts.algorithm == 'D') {
      std::uint8_t digest[64];
      crypto_generichash(digest, sizeof digest,
                         reinterpret_cast<const std::uint8_t*>(package.data()), package.size(),
                         nullptr, 0);
      message = as_text(digest, sizeof digest);
    }
    const std::string signature = sign(message);
    // The global signature covers the package signature followed by the trusted comment text, so
    // changing either one breaks it.
    const std::string global = sign(signature + parts.trusted_comment);
    const std::string& nl = parts.line_end;
    const std::string file =
        "untrusted comment: signature from minisign secret key" + nl +
        base64_encode(std::string("E") + parts.algorithm + key_id + signature) + nl +
        "trusted comment: " + parts.trusted_comment + nl + base64_encode(global) + nl;
    return base64_encode(file);
  }
  std::string signature_text(std::string_view package) const {
    return signature_text(package, SignatureParts{});
  }
};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class MinisignTest : public ::testing::Test {
 protected:
  // By default the announced version is 1.6.0, and the signature is not required to name a
  // version.
  Result<void> verify(std::string_view package, std::string signature,
                      std::string announced = "1.6.0", bool require_signed_version = false) {
    return verify_package(bytes_of(package), {key.pubkey_setting(), std::move(signature),
                                              std::move(announced), require_signed_version});
  }

  // Swaps the decoded signature file's line `index` for `line`.
  static std::string with_line(const std::string& signature_text, std::size_t index,
                               const std::string& line) {
    // Line index counts from 0. The replaced span runs up to, but not including, the next "\n", so
    // index 3 is the global-signature line.
    std::string file = *base64_decode(signature_text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = file.find('\n', start) + 1;
    const std::size_t end = file.find('\n', start);
    file.replace(start, end - start, line);
    return base64_encode(file);
  }

  SigningKey key;
  // The length is given because the text holds a zero byte, which would otherwise end the string
  // after three bytes.
  const std::string package = std::string("MZ\x90\x00 an installer", 17);
};

// Both algorithms must verify with both line endings, and so must an empty package.
TEST_F(MinisignTest, PlainAndPrehashedSignaturesBothVerify) {
  for (char algorithm : {'d', 'D'}) {
    for (const char* line_end : {"\n", "\r\n"}) {
      const auto sig =
          key.signature_text(package, {algorithm, "timestamp:1\tfile:a.exe", line_end});
      auto verdict = verify(package, sig);
      EXPECT_TRUE(verdict.ok()) << algorithm << ": " << verdict.error();
    }
  }
  EXPECT_TRUE(verify("", key.signature_text("")).ok());
}

TEST_F(MinisignTest, StreamedPiecesVerifyAndHandOutThePackage) {
  for (char algorithm : {'d', 'D'}) {
    PackageVerifier verifier(
        {key.pubkey_setting(), key.signature_text(package, {algorithm}), "1.6.0", false});
    // In 5-byte pieces the 17 bytes arrive as 5, 5, 5 and 2. Once verified, finish hands back the
    // same bytes.
    for (std::size_t at = 0; at < package.size(); at += 5)
      verifier.append(bytes_of(std::string_view(package).substr(at, 5)));
    auto verified = std::move(verifier).finish();
    ASSERT_TRUE(verified.ok()) << verified.error();
    EXPECT_EQ(as_text(verified->data(), verified->size()), package);
  }

  // Ten bytes and then "X" make an 11-byte body that differs from the package, so it is refused at
  // finish.
  PackageVerifier tampered({key.pubkey_setting(), key.signature_text(package), "1.6.0", false});
  tampered.append(bytes_of(package.substr(0, 10)));
  tampered.append(bytes_of("X"));
  auto refused = std::move(tampered).finish();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "The signature verification failed");
}

TEST_F(MinisignTest, RefusesForgeriesAndForeignKeys) {
  const std::string failed = "The signature verification failed";
  for (char algorithm : {'d', 'D'}) {
    std::string tampered = package;
    // Flipping the low bit of the last byte fails under either algorithm.
    tampered.back() ^= 1;
    auto verdict = verify(tampered, key.signature_text(package, {algorithm}));
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error(), failed);
  }

  // A trusted comment changed after signing breaks the global signature.
  auto forged = with_line(key.signature_text(package), 2, "trusted comment: version:9.9.9");
  auto verdict = verify(package, forged);
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(), failed);

  // A global signature over other bytes does not verify.
  auto swapped = with_line(key.signature_text(package), 3,
                           base64_encode(key.sign(std::string(64, 'x') + "timestamp:1")));
  verdict = verify(package, swapped);
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(), failed);

  // A fresh random key id gives the different-key text rather than the failed one.
  SigningKey stranger;
  verdict = verify(package, stranger.signature_text(package));
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(),
            "The signature was created with a different key than the one provided");

  // Same key id, different key: only the signature check can tell.
  stranger.key_id = key.key_id;
  verdict = verify(package, stranger.signature_text(package));
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(), failed);
}

TEST_F(MinisignTest, RefusesMalformedSignatureTexts) {
  const std::string bad = "Invalid encoding in minisign data";
  const std::string unsupported =
      "This signature algorithm is not supported by this implementation";
  const std::string good = key.signature_text(package);
  // A dropped last Base64 character and a bad first symbol give the decoder's own texts; 35 is
  // '#'. A missing line, a 10-byte signature line, a non-Base64 line, a wrong trusted-comment
  // prefix and a 63-byte global signature are all bad encoding. The algorithm pairs "Xd" and "EX"
  // are unsupported.
  const std::pair<std::string, std::string> rows[] = {
      {good.substr(0, good.size() - 1), "Invalid padding"},
      {"#" + good.substr(1), "Invalid symbol 35, offset 0."},
      {"", bad},
      {base64_encode("only a comment\n"), bad},
      {with_line(good, 1, base64_encode("Ed" + key.key_id)), bad},
      {with_line(good, 1, "not base64!"), bad},
      {with_line(good, 2, "trusted comment:"), bad},
      {with_line(good, 2, "untrusted comment: x"), bad},
      {with_line(good, 3, base64_encode(std::string(63, 'g'))), bad},
      {with_line(good, 1, base64_encode("Xd" + key.key_id + std::string(64, 's'))), unsupported},
      {with_line(good, 1, base64_encode("EX" + key.key_id + std::string(64, 's'))), unsupported},
  };
  for (const auto& [signature, message] : rows) {
    auto verdict = verify(package, signature);
    ASSERT_FALSE(verdict.ok()) << message;
    EXPECT_EQ(verdict.error(), message);
  }
}

// A key or a signature text that decodes, but not to UTF-8 text.
TEST_F(MinisignTest, RefusesATextThatDecodesToNoUtf8) {
  // FF FE followed by a newline is valid Base64 input but not UTF-8 text, whether it is given as
  // the signature or as the key.
  const std::string binary = base64_encode("\xff\xfe\n");
  const std::string sig = key.signature_text(package);
  const std::string text =
      "The signature \"" + binary +
      "\" cannot be decoded: check that it is a valid Base64 string and that it is the "
      "contents of the \".sig\" file generated by the Kavrin installer builder, given as a "
      "string.";
  // Either way, the message quotes the undecodable text and calls it the signature.
  const VerifyInput rows[] = {
      {key.pubkey_setting(), binary, "1.6.0", false},
      {binary, sig, "1.6.0", false},
  };
  for (const auto& inputs : rows) {
    auto verdict = verify_package(bytes_of(package), inputs);
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error(), text);
  }
}

TEST_F(MinisignTest, RefusesMalformedPublicKeys) {
  const std::string sig = key.signature_text(package);
  auto with_key = [&](std::string pubkey) {
    return verify_package(bytes_of(package), {std::move(pubkey), sig, "1.6.0", false});
  };
  const std::string comment = "untrusted comment: key\n";
  const std::pair<std::string, std::string> rows[] = {
      {"RWQAA", "Invalid input length: 5"},
      {base64_encode(comment), "Invalid encoding in minisign data"},
      {base64_encode(comment + base64_encode("Ed" + key.key_id)),
       "Invalid encoding in minisign data"},
      {base64_encode(comment + base64_encode("Ex" + key.key_id + std::string(32, 'k'))),
       "This signature algorithm is not supported by this implementation"},
  };
  for (const auto& [pubkey, message] : rows) {
    auto verdict = with_key(pubkey);
    ASSERT_FALSE(verdict.ok()) << message;
    EXPECT_EQ(verdict.error(), message);
  }
  // The key is checked before the signature text.
  auto verdict = verify_package(bytes_of(package), {"RWQAA", "!", "1.6.0", false});
  EXPECT_EQ(verdict.error(), "Invalid input length: 5");
}

TEST_F(MinisignTest, SignedVersionMustMatchTheAnnouncedOne) {
  auto signed_for = [&](const std::string& comment) {
    return key.signature_text(package, {'D', comment});
  };
  const std::string tampered_tail =
      ". The endpoint response may have been tampered with to force installing a different "
      "release.";

  // The first version: field of the trusted comment is compared with the announced version after a
  // leading "v" is dropped on either side. Build metadata must also match, and a text that is not
  // a version, such as latest, must match as written.
  EXPECT_TRUE(verify(package, signed_for("timestamp:1\tversion:v1.6.0"), "1.6.0").ok());
  EXPECT_TRUE(verify(package, signed_for("version:1.6.0+b.1\tfile:x"), "v1.6.0+b.1").ok());
  EXPECT_TRUE(verify(package, signed_for("version:latest"), "latest").ok());
  // With no version field and no requirement, the check passes.
  EXPECT_TRUE(verify(package, signed_for("timestamp:1"), "1.6.0", false).ok());
  // Only the first "version:" field counts.
  EXPECT_TRUE(verify(package, signed_for("version:1.6.0\tversion:2.0.0"), "1.6.0").ok());

  const std::pair<std::string, std::string> mismatches[] = {
      {"timestamp:1\tversion:1.6.1", "1.6.1"},
      {"version:1.6.0+b.2", "1.6.0+b.2"},
      {"version:v1.6.0-rc", "v1.6.0-rc"},
      {"version:", ""},
  };
  // Each mismatch message quotes the signed text as written, with its "v" kept, followed by the
  // announced version.
  for (const auto& [comment, written] : mismatches) {
    auto verdict = verify(package, signed_for(comment), "1.6.0");
    ASSERT_FALSE(verdict.ok()) << comment;
    EXPECT_EQ(verdict.error(), "The update was signed for version " + written +
                                   " but the update endpoint announced version 1.6.0" +
                                   tampered_tail);
  }
  // Texts that are not versions compare as written.
  auto verdict = verify(package, signed_for("version:vlatest"), "latest");
  ASSERT_FALSE(verdict.ok());

  // With require_signed_version set, a comment lacking a version field is refused with its own
  // text.
  verdict = verify(package, signed_for("timestamp:1\tfile:x"), "1.6.0", true);
  ASSERT_FALSE(verdict.ok());
  EXPECT_EQ(verdict.error(),
            "The update signature does not specify the version it was signed for, which "
            "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
            "`requireSignedVersion`.");
}

}  // namespace
}  // namespace kavrin::updater
