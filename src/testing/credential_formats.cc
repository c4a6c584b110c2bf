// SPDX-License-Identifier: MIT
#include "testing/credential_formats.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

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
constexpr std::string_view kPassword =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#%^*+=?~_.-";
constexpr std::string_view kCrypt =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
    case 'p':
      return kPassword;
    case 'c':
      return kCrypt;
    case 'b':
      return kBase64;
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
    // One draw after the other: the operands of one expression may be
    // evaluated in any order, and each compiler would draw another UUID.
    std::string uuid = RandomRun(rng, kHexLower, 8);
    for (const auto& [joint, digits] :
         {std::pair<std::string_view, std::size_t>{"-", 4}, {"-4", 3}, {"-a", 3}, {"-", 12}}) {
      uuid += joint;
      uuid += RandomRun(rng, kHexLower, digits);
    }
    return uuid;
  }
  if (alphabet == 'x') {
    std::string pairs;
    for (std::size_t i = 0; i < length; ++i) {
      if (i > 0) pairs += i % 15 == 0 ? ":\n    " : ":";
      pairs += RandomRun(rng, kHexLower, 2);
    }
    return pairs;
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

constexpr std::array<std::string_view, 31> kNearMisses = {{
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
    "the password is wrong, and the one stored in 1Password is older",
    "docker login -u ci-bot --password-stdin registry.example.com",
    "password: ${DB_PASSWORD}\nSMTP_PASS=\nsmtp_pass: \"{{ vault_smtp_pass }}\"",
    "<password/> and <password></password> are empty",
    "The password must be at least 8 characters and is required.",
    "salt = bcrypt.gensalt()\nhashed = bcrypt.hashpw(pw, salt)",
    "fetch(url, {credentials: 'include'}) sends the cookies; mysql -u root -p prompts",
}};

// A password as people choose one: a letter or digit first (a symbol
// first needs quoting in most files), a symbol or digit last where a
// sentence or a table states it.
#define TARN_PW "{m:1}{p:11}"
#define TARN_CHOSEN "{m:1}{p:11}7!"

constexpr std::array<PastedFile, 59> kPastedFiles = {{
    // Command lines.
    {"command", "mysql", "$ mysql -h db.internal -u app -p" TARN_PW " app_prod",
     "$ mysql -h db.internal -u app -p app_prod"},
    {"command", "mysql-quoted", "mysql -uroot -p'" TARN_PW "' -e 'show databases'",
     "mysql -uroot -p -e 'show databases'"},
    {"command", "sshpass", "sshpass -p '" TARN_PW "' ssh deploy@10.0.0.5 uptime",
     "sshpass -e ssh deploy@10.0.0.5 uptime"},
    {"command", "curl-user", "curl -u admin:" TARN_PW " https://ci.example.com/api/json",
     "curl -u admin https://ci.example.com/api/json"},
    {"command", "curl-long",
     "curl -s --user \"deploy:" TARN_PW "\" -X POST https://x.example.com/h",
     "curl -s --user \"deploy:$DEPLOY_PW\" -X POST https://x.example.com/h"},
    {"command", "redis-cli", "redis-cli -h cache.internal -p 6379 -a " TARN_PW " ping",
     "redis-cli -h cache.internal -p 6379 ping"},
    {"command", "requirepass", "redis-server --port 6380 --requirepass " TARN_PW,
     "redis-server --port 6380 --requirepass \"$REDIS_PASSWORD\""},
    {"command", "smbclient", "smbclient //fileserver/share -U dana%" TARN_PW " -c ls",
     "smbclient //fileserver/share -U dana -c ls"},
    {"command", "htpasswd", "htpasswd -bc /etc/nginx/.htpasswd admin " TARN_PW,
     "htpasswd -c /etc/nginx/.htpasswd admin"},
    {"command", "sudo-stdin", "echo '" TARN_PW "' | sudo -S systemctl restart nginx",
     "echo \"$SUDO_PW\" | sudo -S systemctl restart nginx"},
    {"command", "docker-login", "docker login -u ci-bot -p " TARN_PW " registry.example.com",
     "docker login -u ci-bot --password-stdin registry.example.com"},
    {"command", "vault-login", "$ vault login {m:1}{w:23}", "$ vault login -method=oidc"},
    {"command", "env-prefix", "MYSQL_PWD=" TARN_PW " mysqldump -u root app > dump.sql",
     "MYSQL_PWD=\"$DB_PW\" mysqldump -u root app > dump.sql"},
    {"command", "pgpassword-prefix", "PGPASSWORD=" TARN_PW " psql -h db -U app",
     "PGPASSWORD= psql -h db -U app"},
    // Settings whose name the credential-line rule does not know.
    {"name", "env-file", "SMTP_HOST=mail.example.com\nSMTP_PORT=587\nSMTP_PASS=" TARN_PW "\n",
     "SMTP_HOST=mail.example.com\nSMTP_PORT=587\nSMTP_PASS=\n"},
    {"name", "compose",
     "services:\n  rabbit:\n    environment:\n      RABBITMQ_DEFAULT_USER: app\n"
     "      RABBITMQ_DEFAULT_PASS: " TARN_PW "\n",
     "services:\n  rabbit:\n    environment:\n      RABBITMQ_DEFAULT_USER: app\n"
     "      RABBITMQ_DEFAULT_PASS: ${{RABBIT_PASS}\n"},
    {"name", "ansible",
     "all:\n  vars:\n    ansible_user: deploy\n    ansible_become_pass: \"" TARN_PW "\"\n",
     "all:\n  vars:\n    ansible_user: deploy\n    ansible_become_pass: \"{{{{ vault_become "
     "}}\"\n"},
    {"name", "ini", "[ldap]\nhost = ldap.example.com\nldap_bind_pw = " TARN_PW "\n",
     "[ldap]\nhost = ldap.example.com\nldap_bind_pw = %(LDAP_PW)s\n"},
    {"name", "wpa-supplicant", "network={{\n    ssid=\"office\"\n    psk=\"" TARN_PW "\"\n}",
     "network={{\n    ssid=\"office\"\n    key_mgmt=NONE\n}"},
    {"name", "ldap-env", "LDAP_BIND_DN=cn=admin\nLDAP_BIND_CREDENTIALS=" TARN_PW,
     "LDAP_BIND_DN=cn=admin\nLDAP_BIND_CREDENTIALS=${{LDAP_PW}"},
    {"name", "properties", "keystore-file=release.jks\nkeystore-pass=" TARN_PW,
     "keystore-file=release.jks\nkeystore-pass="},
    {"name", "pepper", "Devise.setup do |config|\n  config.pepper = '" TARN_PW "'\nend",
     "Devise.setup do |config|\n  config.pepper = ENV.fetch('PEPPER')\nend"},
    {"name", "aes-key", "crypto:\n  aes-key: " TARN_PW "\n  mode: gcm",
     "crypto:\n  aes-key: ${{AES_KEY}\n  mode: gcm"},
    {"name", "redis-conf", "bind 127.0.0.1\nmasterauth " TARN_PW "\nrequirepass " TARN_PW,
     "bind 127.0.0.1\nmasterauth <password>\nrequirepass <password>"},
    {"name", "odbc",
     "Driver={{ODBC Driver 18};Server=tcp:db.example.com,1433;Uid=app;Pwd=" TARN_PW ";Encrypt=yes;",
     "Driver={{ODBC Driver 18};Server=tcp:db.example.com,1433;Uid=app;Pwd=%DB_PWD%;Encrypt=yes;"},
    // Formats with no ':' or '=' after the name.
    {"file", "netrc-line", "machine api.example.com login dana password " TARN_PW,
     "machine api.example.com login dana"},
    {"file", "netrc-lines", "machine github.com\n  login dana\n  password " TARN_PW "\n",
     "machine github.com\n  login dana\n"},
    {"file", "pgpass",
     "db.example.com:5432:app_prod:app:" TARN_PW "\nlocalhost:*:*:postgres:" TARN_PW,
     "# hostname:port:database:username:password\n"},
    {"file", "openvpn-inline", "<auth-user-pass>\ndana\n" TARN_PW "\n</auth-user-pass>",
     "auth-user-pass\nauth-nocache"},
    {"file", "openvpn-auth-txt", "$ cat auth.txt\ndana\n" TARN_PW, "$ ls\nauth.txt\nclient.ovpn"},
    {"file", "sasl-passwd", "[smtp.gmail.com]:587 dana@gmail.com:" TARN_PW,
     "relayhost = [smtp.gmail.com]:587"},
    {"file", "maven-settings",
     "<servers>\n  <server>\n    <id>nexus</id>\n    <username>deploy</username>\n"
     "    <password>" TARN_PW "</password>\n  </server>\n</servers>",
     "<servers>\n  <server>\n    <id>nexus</id>\n    <username>deploy</username>\n"
     "    <password>${{env.NEXUS_PW}</password>\n  </server>\n</servers>"},
    {"file", "nuget-config",
     "<packageSourceCredentials>\n  <feed>\n    <add key=\"Username\" value=\"dana\" />\n"
     "    <add key=\"ClearTextPassword\" value=\"" TARN_PW "\" />\n  </feed>\n"
     "</packageSourceCredentials>",
     "<packageSourceCredentials>\n  <feed>\n    <add key=\"Username\" value=\"dana\" />\n"
     "    <add key=\"ClearTextPassword\" value=\"%NUGET_PW%\" />\n  </feed>\n"
     "</packageSourceCredentials>"},
    {"file", "php-define",
     "define( 'DB_NAME', 'wordpress' );\ndefine( 'DB_USER', 'wp' );\n"
     "define( 'DB_PASSWORD', '" TARN_PW "' );",
     "define( 'DB_NAME', 'wordpress' );\ndefine( 'DB_USER', 'wp' );\n"
     "define( 'DB_PASSWORD', getenv('DB_PASSWORD') );"},
    {"file", "wordpress-salts",
     "define('AUTH_KEY',         '{p:48}');\ndefine('NONCE_SALT',       '{p:48}');",
     "define('AUTH_KEY',         getenv('AUTH_KEY'));\ndefine('WP_DEBUG', false);"},
    {"file", "vault-kv-get",
     "====== Data ======\nKey         Value\n---         -----\npassword    " TARN_CHOSEN
     "\nusername    app",
     "====== Data ======\nKey         Value\n---         -----\nusername    app"},
    {"file", "powershell-env",
     "Name                           Value\n----                           -----\n"
     "DB_PASSWORD                    " TARN_CHOSEN "\nUSERNAME                       dana",
     "Name                           Value\n----                           -----\n"
     "USERNAME                       dana"},
    {"file", "kubectl-decoded",
     "$ kubectl get secret db-creds -o jsonpath='{{.data.password}' | base64 -d\n" TARN_PW,
     "$ kubectl get secret db-creds -o jsonpath='{{.data}'"},
    {"file", "cookie-jar",
     "# Netscape HTTP Cookie File\n.example.com\tTRUE\t/\tTRUE\t1767225600\tsessionid\t{m:32}",
     "# Netscape HTTP Cookie File\n# This file was generated by libcurl! Edit at your own risk."},
    // JSON inside a JSON string.
    {"json", "escaped-log",
     "{{\"level\":\"debug\",\"msg\":\"body={{\\\"user\\\":\\\"dana\\\",\\\"password\\\":"
     "\\\"" TARN_PW "\\\"}\"}",
     "{{\"level\":\"debug\",\"msg\":\"body={{\\\"user\\\":\\\"dana\\\"}\"}"},
    {"json", "har-post-data",
     "\"postData\": {{\n  \"mimeType\": \"application/json\",\n  \"text\": "
     "\"{{\\\"email\\\":\\\"dana\\\",\\\"password\\\":\\\"" TARN_PW "\\\"}\"\n}",
     "\"postData\": {{\n  \"mimeType\": \"application/json\",\n  \"text\": "
     "\"{{\\\"email\\\":\\\"dana\\\"}\"\n}"},
    // Password hashes.
    {"hash", "shadow-sha512",
     "root:$6${c:8}${c:86}:19700:0:99999:7:::", "root:*:19700:0:99999:7:::"},
    {"hash", "sha256-crypt", "$5$rounds=5000${c:16}${c:43}", "$5$ is the SHA-256 crypt prefix"},
    {"hash", "md5-crypt", "dana:$1${c:8}${c:22}:19700::::::", "dana:!:19700::::::"},
    {"hash", "bcrypt", "password_hash = \"$2b$12${c:53}\"", "password_hash = \"$2b$12$\""},
    {"hash", "yescrypt",
     "dana:$y$j9T${c:22}${c:43}:19700:0:99999:7:::", "dana:!*:19700:0:99999:7:::"},
    {"hash", "argon2id", "$argon2id$v=19$m=65536,t=3,p=4${b:22}${b:43}",
     "argon2id with m=65536,t=3,p=4"},
    {"hash", "htpasswd-apr1", "admin:$apr1${c:8}${c:22}", "admin:"},
    {"hash", "htpasswd-sha", "admin:{{SHA}{b:27}=", "admin:{{SHA}"},
    // Private keys outside PEM blocks.
    {"private-key", "pgp",
     "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBG{b:58}\n{b:64}\n{b:30}\n=Ab12\n"
     "-----END PGP PRIVATE KEY BLOCK-----",
     "-----BEGIN PGP PUBLIC KEY BLOCK-----\n-----END PGP PUBLIC KEY BLOCK-----"},
    {"private-key", "putty",
     "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: dana@laptop\n"
     "Public-Lines: 1\nAAAAC3NzaC1lZDI1NTE5AAAAI{b:20}\nPrivate-Lines: 1\nAAAAI{b:38}=\n"
     "Private-MAC: {h:64}",
     "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: dana@laptop"},
    {"private-key", "wireguard", "[Interface]\nPrivateKey = {b:43}=\nAddress = 10.0.0.2/32",
     "[Interface]\nAddress = 10.0.0.2/32\nListenPort = 51820"},
    {"private-key", "openssl-text",
     "Private-Key: (2048 bit, 2 primes)\nprivateExponent:\n    {x:64}\nprime1:\n    {x:32}\n"
     "prime2:\n    {x:32}\ncoefficient:\n    {x:32}",
     "Private-Key: (2048 bit, 2 primes)\npublicExponent: 65537 (0x10001)"},
    {"private-key", "base64-pem", "tls.key: LS0tLS1CRUdJTiBQUklWQVRFIEtFWS0tLS0t{b:64}",
     "tls.key: \"\""},
    // Sentences.
    {"prose", "admin-password", "the admin password is " TARN_CHOSEN " and the user is dana",
     "the admin password is wrong and the user is dana"},
    {"prose", "db-password", "my db password is " TARN_CHOSEN ", can you check why it fails?",
     "my db password is stored in 1Password, can you check why it fails?"},
    {"prose", "quoted-password", "I created the user with password '" TARN_CHOSEN "' yesterday",
     "I created the user with a password yesterday"},
    {"prose", "set-password", "set the password to " TARN_CHOSEN " for the staging box",
     "set the password to something long for the staging box"},
    {"prose", "keyed-uuid", "heroku key {u:1} was rotated last week",
     "request {u:1} failed; the secret store timed out"},
}};

#undef TARN_PW
#undef TARN_CHOSEN

constexpr std::array<std::string_view, 6> kFormattings = {"plain", "fenced",      "indented",
                                                          "crlf",  "tool-output", "message"};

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
    if (shape.substr(open).starts_with("{{")) {
      credential.text += '{';
      shape.remove_prefix(open + 2);
      continue;
    }
    const std::size_t close = shape.find('}', open);
    std::string piece = RandomPiece(rng, shape.substr(open + 1, close - open - 1));
    if (piece.size() >= 8) credential.secrets.push_back(piece);
    credential.text += piece;
    shape.remove_prefix(close + 1);
  }
  return credential;
}

std::span<const PastedFile> PastedFiles() { return kPastedFiles; }

std::vector<std::string_view> PastedFileFamilies() {
  std::vector<std::string_view> families;
  for (const PastedFile& file : kPastedFiles) {
    if (families.empty() || families.back() != file.family) families.push_back(file.family);
  }
  return families;
}

Credential MakePastedFile(const PastedFile& file, std::uint64_t seed) {
  return MakeCredential({file.family, file.name, file.shape}, seed);
}

std::string MakePlainFile(const PastedFile& file, std::uint64_t seed) {
  return MakeCredential({file.family, file.name, file.plain}, seed).text;
}

std::span<const std::string_view> Formattings() { return kFormattings; }

std::string Formatted(std::string_view formatting, std::string_view text) {
  const auto each_line = [&](std::string_view first, std::string_view rest) {
    std::string out(first);
    for (const char c : text) {
      out += c;
      if (c == '\n') out += rest;
    }
    return out;
  };
  if (formatting == "fenced") return "```\n" + std::string(text) + "\n```";
  if (formatting == "indented") return each_line("    ", "    ");
  if (formatting == "crlf") {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  }
  if (formatting == "tool-output")
    return "\u23FA Bash(cat it)\n" + each_line("  \u23BF  ", "     ");
  if (formatting == "message") {
    return "Here is what I have, it still fails:\n\n" + std::string(text) +
           "\n\nAny idea what is wrong?";
  }
  return std::string(text);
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
