// Times the signature of an order request: the core's signer (RSA-2048,
// PKCS#1 v1.5, SHA-1, Base64) over a given text with the key of a PKCS#12
// file, as the connector signs every order action.
//
//   tolva_bench_sign FILE.p12 PASSWORD PERSONAL_ID TEXT [ITERATIONS [samples]]
//
// Prints one JSON line: {"iterations":N,"median_ns":..,"p99_ns":..,"mean_ns":..,
// "rsa_median_ns":..}, the last being the RSA private-key operation alone
// (a context made once, over a SHA-1 digest made beforehand), for comparison.
// With "samples", the line also holds every time measured ("samples":[ns,...]),
// so that a driver can pool several short runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include "cert/certificate.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s FILE.p12 PASSWORD PERSONAL_ID TEXT [ITERATIONS]\n", argv[0]);
    return 2;
  }
  const long iterations = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 5000;
  if (iterations < 1) return 2;
  auto holder = tolva::load_certificate(argv[1], argv[2], argv[3]);
  if (!holder) {
    std::fprintf(stderr, "cannot load the certificate: %s\n", holder.error().readable().c_str());
    return 1;
  }
  const std::string text = argv[4];
  using Clock = std::chrono::steady_clock;
  std::vector<long long> samples;
  samples.reserve(static_cast<std::size_t>(iterations));
  std::size_t check = 0;
  // A few signatures first, so that lazy set-up is not counted.
  for (int i = 0; i < 50; ++i) check += tolva::sign_base64(**holder, text)->size();
  for (long i = 0; i < iterations; ++i) {
    const auto t0 = Clock::now();
    auto signature = tolva::sign_base64(**holder, text);
    const auto t1 = Clock::now();
    if (!signature) {
      std::fprintf(stderr, "signing failed\n");
      return 1;
    }
    check += signature->size();
    samples.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  // The RSA operation alone, with everything else made once.
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new((*holder)->signing_key(), nullptr);
  if (!pctx || EVP_PKEY_sign_init(pctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(pctx, EVP_sha1()) != 1) {
    std::fprintf(stderr, "cannot set up the RSA context\n");
    return 1;
  }
  std::vector<long long> rsa;
  rsa.reserve(samples.size());
  std::vector<unsigned char> out(512);
  for (long i = 0; i < iterations; ++i) {
    std::size_t len = out.size();
    const auto t0 = Clock::now();
    const int ok = EVP_PKEY_sign(pctx, out.data(), &len, digest, sizeof digest);
    const auto t1 = Clock::now();
    if (ok != 1) return 1;
    rsa.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  EVP_PKEY_CTX_free(pctx);

  std::string pooled;
  if (argc > 6 && std::string(argv[6]) == "samples") {
    pooled = ",\"samples\":[";
    for (std::size_t i = 0; i < samples.size(); ++i) pooled += (i ? "," : "") + std::to_string(samples[i]);
    pooled += "]";
  }
  std::sort(samples.begin(), samples.end());
  std::sort(rsa.begin(), rsa.end());
  long double sum = 0;
  for (long long s : samples) sum += s;
  const auto at = [](const std::vector<long long>& v, double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  };
  std::printf("{\"iterations\":%ld,\"median_ns\":%lld,\"p99_ns\":%lld,\"mean_ns\":%.0Lf,\"rsa_median_ns\":%lld,"
              "\"bytes\":%zu%s}\n",
              iterations, at(samples, 0.5), at(samples, 0.99), sum / samples.size(), at(rsa, 0.5), check,
              pooled.c_str());
  return 0;
}
