// The streaming verifier over packages large enough that hashing runs on its
// own thread across many hand-overs, and across blocks that do not touch.
#include <gtest/gtest.h>

#include "main/plugins/updater/minisign.hpp"
#include "main/update_signing.hpp"

namespace kavrin::updater {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Feeds `package` in pieces of uneven sizes, after announcing `announced` bytes.
Result<Bytes> stream(const std::string& package, const std::string& signature,
                     const testing::SigningKey& key, std::uint64_t announced) {
  PackageVerifier verifier({key.pubkey_setting(), signature, "1.6.0", false});
  verifier.reserve(announced);
  const std::size_t sizes[] = {16384, 1, 700000, 3u << 20, 12345};
  for (std::size_t at = 0, i = 0; at < package.size(); ++i) {
    const std::size_t n = std::min(sizes[i % std::size(sizes)], package.size() - at);
    verifier.append(bytes_of(std::string_view(package).substr(at, n)));
    at += n;
  }
  return std::move(verifier).finish();
}

TEST(PackageVerifier, LargePackageVerifiesOnlyWhenEveryByteIsRight) {
  const testing::SigningKey key;
  std::string package(9u << 20, '\0');
  randombytes_buf(package.data(), package.size());
  std::string tampered = package;
  tampered[tampered.size() / 2] ^= 1;

  // 0: no size given; exact; an understatement that forces further blocks.
  for (std::uint64_t announced :
       {std::uint64_t{0}, std::uint64_t{package.size()}, std::uint64_t{1} << 20}) {
    for (char algorithm : {'D', 'd'}) {
      const std::string signature = key.signature_text(package, algorithm);
      auto verified = stream(package, signature, key, announced);
      ASSERT_TRUE(verified) << verified.error() << " announced " << announced;
      EXPECT_TRUE(*verified == Bytes(package.begin(), package.end()));
      auto refused = stream(tampered, signature, key, announced);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "The signature verification failed");
    }
  }
}

// A download that fails midway drops its verifier unfinished; the hashing
// thread must stop without reading freed bytes.
TEST(PackageVerifier, UnfinishedVerifierStopsCleanly) {
  const testing::SigningKey key;
  const std::string package(3u << 20, 'x');
  PackageVerifier verifier({key.pubkey_setting(), key.signature_text(package), "1.6.0", false});
  verifier.append(bytes_of(package));
}

}  // namespace
}  // namespace kavrin::updater
