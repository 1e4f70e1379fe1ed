// The minisign key and signature readers, and the whole check over a package.
// The readers take Base64 of a file; the input is the file text itself (so the
// mutations reach the line structure) and, in a second pass, taken as Base64.
//
// Input: key file text NUL signature file text NUL package bytes.
#include "base/base64.hpp"
#include "fuzz_check.hpp"
#include "main/plugins/updater/minisign.hpp"

namespace {

using namespace kavrin;
using namespace kavrin::updater;

void read_both(std::string_view key_text, std::string_view signature_text) {
  auto key = parse_public_key(key_text);
  if (!key) FUZZ_CHECK(!key.error().empty());
  auto signature = parse_signature(signature_text);
  if (!signature) {
    FUZZ_CHECK(!signature.error().empty());
    return;
  }
  for (bool required : {false, true}) {
    auto rule = check_signed_version(signature->trusted_comment, "1.2.3", required);
    if (!rule) FUZZ_CHECK(!rule.error().empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [key_file, rest] = kavrin::fuzz::split_at_nul(kavrin::fuzz::text_of(data, size));
  const auto [signature_file, package] = kavrin::fuzz::split_at_nul(rest);

  const std::string key_base64 = base64_encode(key_file);
  const std::string signature_base64 = base64_encode(signature_file);
  read_both(key_base64, signature_base64);
  read_both(key_file, signature_file);

  VerifyInput input{key_base64, signature_base64, "1.2.3", false};
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  auto verified = verify_package(bytes, input);
  if (!verified) FUZZ_CHECK(!verified.error().empty());

  // The streaming verifier sees the package in two pieces and must agree. Its
  // size is announced, as a download does: without one the verifier reserves
  // room for a large package, which under the sanitizers costs a second a run.
  PackageVerifier verifier(input);
  verifier.reserve(package.size());
  verifier.append(bytes.first(bytes.size() / 2));
  verifier.append(bytes.subspan(bytes.size() / 2));
  auto streamed = std::move(verifier).finish();
  FUZZ_CHECK(streamed.ok() == verified.ok());
  if (streamed) FUZZ_CHECK(streamed->size() == package.size());
  return 0;
}
