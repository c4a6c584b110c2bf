// SPDX-License-Identifier: MIT
#include "testing/credential_formats.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace tarn::testing {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexLower = "0123456789abcdef";
constexpr std::string_view kHexUpper = "0123456789ABCDEF";
constexpr std::string_view kLowerAlnum = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kUpperAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kWord =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr std::string_view kWordTilde =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-~.";
constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBech32Upper = "QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L";

std::string_view Alphabet(char name) {
  switch (name) {
    case 'd':
      return kDigits;
    case 'h':
      return kHexLower;
    case 'H':
      return kHexUpper;
    case 'a':
      return kLowerAlnum;
    case 'A':
      return kUpperAlnum;
    case 'm':
      return kAlnum;
    case 'L':
      return kLetters;
    case 'w':
      return kWord;
    case 'z':
      return kWordTilde;
    case 'Z':
      return kBase32;
    case 'C':
      return kBech32Upper;
    default:
      return kAlnum;
  }
}

// splitmix64: small and the same on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

std::string RandomRun(Rng& rng, std::string_view alphabet, std::size_t length) {
  std::string run;
  for (std::size_t i = 0; i < length; ++i) run += alphabet[rng.Below(alphabet.size())];
  return run;
}

std::size_t Number(std::string_view digits) {
  std::size_t n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n;
}

// "{h:32}" or "{w:31-34}" without the braces: a run of one alphabet.
std::string RandomPiece(Rng& rng, std::string_view shape) {
  const char alphabet = shape[0];
  const std::string_view lengths = shape.substr(2);
  const std::size_t dash = lengths.find('-');
  std::size_t length = Number(lengths.substr(0, dash));
  if (dash != std::string_view::npos) {
    const std::size_t most = Number(lengths.substr(dash + 1));
    length += rng.Below(most - length + 1);
  }
  if (alphabet == 'u') {
    return RandomRun(rng, kHexLower, 8) + "-" + RandomRun(rng, kHexLower, 4) + "-4" +
           RandomRun(rng, kHexLower, 3) + "-a" + RandomRun(rng, kHexLower, 3) + "-" +
           RandomRun(rng, kHexLower, 12);
  }
  return RandomRun(rng, Alphabet(alphabet), length);
}

constexpr std::array<CredentialFormat, 62> kFormats = {{
    // Cloud platforms and their secret stores.
    {"cloud", "aws-session-key-id", "ASIA{Z:16}"},
    {"cloud", "aws-other-key-id", "ACCA{Z:16}"},
    {"cloud", "alibaba-access-key", "LTAI{m:20}"},
    {"cloud", "yandex-api-key", "AQVN{w:35}"},
    {"cloud", "azure-client-secret", "{m:3}{d:1}Q~{z:31-34}"},
    {"cloud", "databricks-token", "dapi{h:32}"},
    {"cloud", "google-oauth-secret", "GOCSPX-{w:28}"},
    {"cloud", "terraform-cloud-token", "{m:14}.atlasv1.{w:67}"},
    {"cloud", "vault-service-token", "hvs.{w:90}"},
    {"cloud", "vault-legacy-token", "s.{m:24}"},
    {"cloud", "doppler-token", "dp.pt.{m:43}"},
    {"cloud", "pulumi-token", "pul-{h:40}"},
    {"cloud", "heroku-token", "HRKU-AA{w:58}"},
    {"cloud", "1password-secret-key", "A3-{A:6}-{A:11}-{A:5}-{A:5}-{A:5}"},
    {"cloud", "age-secret-key", "AGE-SECRET-KEY-1{C:58}"},
    // Code hosting, CI and developer services.
    {"dev", "gitlab-runner-token", "glrt-{w:20}"},
    {"dev", "gitlab-deploy-token", "gldt-{w:20}"},
    {"dev", "gitlab-feed-token", "glft-{w:20}"},
    {"dev", "gitlab-feature-flag-token", "glffct-{w:20}"},
    {"dev", "gitlab-incoming-mail-token", "glimt-{w:25}"},
    {"dev", "gitlab-oauth-secret", "glsoat-{w:20}"},
    {"dev", "gitlab-build-token", "glcbt-{w:20}"},
    {"dev", "gitlab-runner-registration", "GR1348941{w:20}"},
    {"dev", "gitlab-routable-token", "glpat-{w:27}.01.{a:9}"},
    {"dev", "atlassian-token", "ATATT3{w:180}={H:8}"},
    {"dev", "octopus-api-key", "API-{A:26}"},
    {"dev", "harness-pat", "pat.{w:22}.{h:24}.{m:20}"},
    {"dev", "harness-sat", "sat.{w:22}.{h:24}.{m:20}"},
    {"dev", "postman-key", "PMAK-{h:24}-{h:34}"},
    {"dev", "linear-key", "lin_api_{m:40}"},
    {"dev", "notion-token", "ntn_{d:11}{m:35}"},
    {"dev", "infracost-key", "ico-{m:32}"},
    // Model hosting and inference.
    {"ai", "huggingface-token", "hf_{L:34}"},
    {"ai", "huggingface-org-token", "api_org_{L:34}"},
    {"ai", "groq-key", "gsk_{m:52}"},
    {"ai", "replicate-token", "r8_{m:37}"},
    // Commerce, payments and messaging services.
    {"commerce", "shopify-access-token", "shpat_{h:32}"},
    {"commerce", "shopify-custom-app-token", "shpca_{h:32}"},
    {"commerce", "shopify-private-app-token", "shppa_{h:32}"},
    {"commerce", "shopify-shared-secret", "shpss_{h:32}"},
    {"commerce", "square-access-token", "sq0atp-{w:22}"},
    {"commerce", "square-oauth-secret", "sq0csp-{w:43}"},
    {"commerce", "twilio-api-key", "SK{h:32}"},
    {"commerce", "twilio-account-sid", "AC{h:32}"},
    {"commerce", "sendgrid-key", "SG.{w:22}.{w:43}"},
    {"commerce", "mailgun-key", "key-{h:32}"},
    // Monitoring and maps.
    {"observability", "newrelic-user-key", "NRAK-{A:27}"},
    {"observability", "newrelic-browser-key", "NRJS-{h:19}"},
    {"observability", "grafana-cloud-token", "glc_{m:32}"},
    {"observability", "grafana-service-token", "glsa_{m:32}_{h:8}"},
    {"observability", "dynatrace-token", "dt0c01.{A:24}.{A:64}"},
    {"observability", "mapbox-public-token", "pk.eyJ1Ijoi{m:40}.{w:22}"},
    {"observability", "mapbox-secret-token", "sk.eyJ1Ijoi{m:40}.{w:22}"},
    // Bots, sessions and webhooks.
    {"chat", "slack-app-token", "xapp-1-A{A:10}-{d:13}-{h:64}"},
    {"chat", "slack-config-token", "xoxe.xoxp-1-{m:140}"},
    {"chat", "slack-webhook", "https://hooks.slack.com/services/T{A:10}/B{A:10}/{m:24}"},
    {"chat", "discord-bot-token", "MT{m:24}.{w:6}.{w:38}"},
    {"chat", "discord-webhook", "https://discord.com/api/webhooks/{d:18}/{w:68}"},
    {"chat", "telegram-bot-token", "{d:10}:AA{w:33}"},
    {"chat", "teams-webhook",
     "https://contoso.webhook.office.com/webhookb2/{u:1}@{u:1}/IncomingWebhook/{h:32}/{u:1}"},
    {"chat", "facebook-app-token", "{d:15}|{h:32}"},
    {"chat", "twitter-bearer-token", "AAAAAAAAAAAAAAAAAAAAA{m:20}%2B{m:10}%3D{m:50}"},
}};

constexpr std::array<CredentialFormat, 7> kUnprefixedFormats = {{
    {"no-prefix", "twitch-token", "{a:30}", true},
    {"no-prefix", "fastly-token", "{m:32}", true},
    {"no-prefix", "travis-token", "{m:22}", true},
    {"no-prefix", "bitbucket-app-password", "{m:20}", true},
    {"no-prefix", "plaid-secret", "{h:30}", true},
    {"no-prefix", "plaid-client-id", "{h:24}", true},
    {"no-prefix", "airtable-key", "key{m:14}", true},
}};

const std::vector<CredentialFormat>& AllFormats() {
  static const std::vector<CredentialFormat> all = [] {
    std::vector<CredentialFormat> formats(kFormats.begin(), kFormats.end());
    formats.insert(formats.end(), kUnprefixedFormats.begin(), kUnprefixedFormats.end());
    return formats;
  }();
  return all;
}

constexpr std::array<PasteContext, 8> kContexts = {{
    {"sentence", "It worked again after I used ", " in the staging setup."},
    {"command", "$ deploy-cli push --target prod ", " --verbose"},
    {"code-span", "Run it with `", "` and check the output."},
    {"json-value", R"({"name": "staging", "value": ")", R"(", "enabled": true})"},
    {"yaml-item", "items:\n  - ", "\n  - other"},
    {"url", "Open https://console.example.com/setup?ref=", " to finish."},
    {"log-line", "2024-05-01T10:00:00Z INFO client started with ", " (retry=3)"},
    {"function-call", "client = connect(\"", "\", timeout=30)"},
}};

constexpr std::array<PasteContext, 8> kWordedContexts = {{
    {"sentence", "Here is the token they sent me, ", " and it still fails."},
    {"command", "$ cli login --auth ", " --verbose"},
    {"code-span", "The API key is `", "`, keep it safe."},
    {"json-value", R"({"name": "deploy secret", "value": ")", R"("})"},
    {"yaml-item", "credentials:\n  - ", "\n  - other"},
    {"url", "Open https://console.example.com/setup?ref=", " with this secret."},
    {"log-line", "2024-05-01T10:00:00Z WARN auth rejected ", " (retry=3)"},
    {"function-call", "login(\"", "\")  # the password from the vault"},
}};

constexpr std::array<std::string_view, 24> kNearMisses = {{
    "The primary key of the orders table is (customer_id, created_at).",
    "Rotate the API key for getUserById2024 before the release.",
    "The token bucket refills at 1200 tokens per second in RateLimiterV2Config.",
    "Request 550e8400-e29b-41d4-a716-446655440000 failed; the secret store timed out.",
    "a1b2c3d Fix the auth middleware for PasswordResetController2",
    "commit 9fceb02d0ae598e95dc970b74767f19372d61af8\nAuthor: Dana <dana@example.com>",
    "Bumped the key library from 1.2.3-beta.4+build.5 to 2.0.0-rc.1 (openssl3Compat).",
    "The credential helper uses sha256WithRSAEncryption and PBKDF2 with HMAC-SHA256.",
    "auth: X509_check_private_key returned 0 in OpenSSL_1_1_1w",
    "set -g @tokenizer utf8mb4_unicode_520_ci and keyboard layout de-nodeadkeys",
    "CREATE UNIQUE INDEX idx_api_keys_on_tenant_id ON api_keys (tenant_id);",
    "Use KeyboardInterrupt2Handler or the SecretManagerServiceClient class.",
    "password reset emails go through SendEmailV3Handler in us-east-1.",
    "The auth token expires in 3600 seconds; see RFC 6749 section 4.2.2.",
    "error: key 'resolveConfigFromEnvironment' not found in settings.json",
    "Tokens are stored in ~/.config/cli/hosts.yml by the credential manager.",
    "the secret sauce is x86_64-linux-gnu-gcc-12 with -fstack-protector-strong",
    "npm WARN deprecated uuid@3.4.0: key rotation docs at docs/keys.md",
    "libssl3 (3.0.11-1~deb12u2) security; urgency=medium, key fixes",
    "Auth0 tenant dev-abc123 uses the RS256 signing key by default.",
    "const apiKeyHeader = 'X-Api-Key'; // the key name, not the key",
    "I compared the keys in en-US and en-GB, and the tokenizer v2.1.0 output.",
    "ChaCha20Poly1305 and XChaCha20Poly1305 are the AEAD ciphers for the secrets.",
    "The Ed25519 public key fingerprint is SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8 .",
}};

}  // namespace

std::span<const CredentialFormat> CredentialFormats() { return AllFormats(); }
std::span<const PasteContext> PasteContexts() { return kContexts; }
std::span<const PasteContext> WordedPasteContexts() { return kWordedContexts; }
std::span<const std::string_view> NearMisses() { return kNearMisses; }

std::vector<std::string_view> CredentialFamilies() {
  std::vector<std::string_view> families;
  for (const CredentialFormat& format : AllFormats()) {
    if (families.empty() || families.back() != format.family) families.push_back(format.family);
  }
  return families;
}

Credential MakeCredential(const CredentialFormat& format, std::uint64_t seed) {
  Rng rng(seed * 0x100000001b3ULL + format.name.size());
  Credential credential;
  std::string_view shape = format.shape;
  while (!shape.empty()) {
    const std::size_t open = shape.find('{');
    credential.text += shape.substr(0, open);
    if (open == std::string_view::npos) break;
    const std::size_t close = shape.find('}', open);
    std::string piece = RandomPiece(rng, shape.substr(open + 1, close - open - 1));
    if (piece.size() >= 8) credential.secrets.push_back(piece);
    credential.text += piece;
    shape.remove_prefix(close + 1);
  }
  return credential;
}

bool CredentialRemoved(const Credential& credential, std::string_view cleaned) {
  constexpr std::size_t kWindow = 8;
  for (const std::string& secret : credential.secrets) {
    for (std::size_t i = 0; i + kWindow <= secret.size(); ++i) {
      if (cleaned.find(std::string_view(secret).substr(i, kWindow)) != std::string_view::npos) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace tarn::testing
