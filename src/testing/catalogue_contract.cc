// SPDX-License-Identifier: MIT
#include "testing/catalogue_contract.h"

#include <string>
#include <utility>
#include <vector>

#include "common/regex.h"

namespace tarn::testing {
namespace {

// A credential between words, as it is pasted into a sentence.
std::string InSentence(std::string_view secret) { return "use " + std::string(secret) + " now"; }

// An entry both rule sets clean alike.
ContractEntry Same(std::string_view what, std::string text, std::string cleaned, Counts counts) {
  return {what, std::move(text), std::move(cleaned), counts};
}

// An entry the extended rules clean further.
ContractEntry Extended(std::string_view what, std::string text, std::string standard,
                       Counts standard_counts, std::string extended, Counts extended_counts) {
  return {what,
          std::move(text),
          std::move(standard),
          standard_counts,
          std::move(extended),
          extended_counts,
          true};
}

constexpr Counts kOneRedaction = {1, 0, 0};
constexpr Counts kNothing = {0, 0, 0};

// A vendor key in a sentence: the standard rules take it whole.
ContractEntry VendorKey(std::string_view prefix) {
  return Same(prefix, InSentence(std::string(prefix) + "Ab3dEf5hIj7l"), "use [REDACTED_KEY] now",
              kOneRedaction);
}

// A format only the extended rules know, left whole by the standard ones.
ContractEntry Format(std::string_view what, std::string_view secret, std::string_view placeholder) {
  return Extended(what, InSentence(secret), InSentence(secret), kNothing, InSentence(placeholder),
                  kOneRedaction);
}

// A format whose long part the standard rules already took.
ContractEntry Remains(std::string_view what, std::string_view secret, std::string_view remains,
                      std::string_view placeholder) {
  return Extended(what, InSentence(secret), InSentence(remains), kOneRedaction,
                  InSentence(placeholder), {2, 0, 0});
}

std::vector<ContractEntry> Entries() {
  std::vector<ContractEntry> entries;
  // Agent tag blocks, each removed with what it holds.
  for (const std::string_view tag :
       {"system-reminder", "local-command-caveat", "command-name", "command-message",
        "command-args", "local-command-stdout", "environment_context", "INSTRUCTIONS",
        "environment_instructions"}) {
    const std::string name(tag);
    entries.push_back(Same(tag, "a <" + name + ">x\ny</" + name + "> b", "a  b", {0, 1, 0}));
  }
  entries.push_back(Same("unclosed tag block", "keep <system-reminder>rest", "keep", {0, 1, 0}));
  entries.push_back(Same("prompt", "You are Codex, a coding agent.", "", kNothing));
  // Attachment markers.
  entries.push_back(Same("image reference", "see [Image #3: source: /tmp/x.png] here",
                         "see [Tarn asset omitted: image] here", {0, 0, 1}));
  entries.push_back(Same("asset marker", "[TARN ASSET OMITTED: Video clip]",
                         "[Tarn asset omitted: video]", {0, 0, 1}));
  // Private keys, secret lines, authorization.
  entries.push_back(
      Same("[REDACTED_PRIVATE_KEY]",
           "key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n-----END OPENSSH PRIVATE KEY-----\nok",
           "key:\n[REDACTED_PRIVATE_KEY]\nok", kOneRedaction));
  entries.push_back(Same("[REDACTED_SECRET_LINE]", "host: db\npassword: hunter2\nport: 5",
                         "host: db\n[REDACTED_SECRET_LINE]\nport: 5", kOneRedaction));
  entries.push_back(Same("secret block", "db:\n  password: |\n    s3cr3t\n    more\n  pool: 5",
                         "db:\n[REDACTED_SECRET_LINE]\n  pool: 5", kOneRedaction));
  entries.push_back(
      Same("secret flag", "run deploy --api-key v1 now", "[REDACTED_SECRET_LINE]", kOneRedaction));
  entries.push_back(Same("[REDACTED_AUTH]", "header Bearer abcdef1 x", "header [REDACTED_AUTH] x",
                         kOneRedaction));
  entries.push_back(Same("basic auth", "curl -H Basic QWxhZGRpbjpvcGVu", "curl -H [REDACTED_AUTH]",
                         kOneRedaction));
  // Vendor keys, every prefix of the catalogue.
  for (const std::string_view prefix :
       {"sk-",    "sk-ant-", "sk_live_", "sk_test_", "rk_live_", "rk_test_", "whsec_",      "npm_",
        "glpat-", "ghp_",    "gho_",     "ghu_",     "ghs_",     "ghr_",     "github_pat_", "xoxb-",
        "xoxp-",  "xoxa-",   "xoxr-",    "xoxs-",    "AIza",     "AKIA"}) {
    entries.push_back(VendorKey(prefix));
  }
  entries.push_back(Same("[REDACTED_TOKEN]", "t eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIx.c2ln x",
                         "t [REDACTED_TOKEN] x", kOneRedaction));
  entries.push_back(Same("[REDACTED_EMAIL]", "mail dana.k@example.com now",
                         "mail [REDACTED_EMAIL] now", kOneRedaction));
  entries.push_back(
      Same("e-mail with % and +", "a%b+c@Example.ORG", "[REDACTED_EMAIL]", kOneRedaction));
  entries.push_back(Same("[REDACTED_OPAQUE]", "sum a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6 ok",
                         "sum [REDACTED_OPAQUE] ok", kOneRedaction));
  // The padding stays: the run ends at the last word character.
  entries.push_back(Same("base64 run", "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaA==",
                         "[REDACTED_OPAQUE]==", kOneRedaction));
  entries.push_back(Same("[REDACTED_PHONE]", "call +1 (555) 123-4567 today",
                         "call [REDACTED_PHONE] today", kOneRedaction));
  entries.push_back(
      Same("date", "on 2024-01-15 and 15.01.2024", "on 2024-01-15 and 15.01.2024", kNothing));
  // The user and host read as an e-mail address first; the URL that
  // still carries a user is then unsafe as a whole.
  entries.push_back(Same("[REDACTED_URL]", "see https://dana:pw@example.com/x ok",
                         "see [REDACTED_URL] ok", {2, 0, 0}));
  entries.push_back(Same("safe URL", "see https://docs.python.org/3/library/ ok",
                         "see https://docs.python.org/3/library/ ok", kNothing));
  entries.push_back(Same("[LOCAL_PATH]", "open /home/dana/notes.txt now", "open [LOCAL_PATH] now",
                         kOneRedaction));
  entries.push_back(Same("quoted path", "open \"C:\\Users\\dana\\x.txt\" now",
                         "open [LOCAL_PATH] now", kOneRedaction));
  entries.push_back(Same("home path", "cd ~/src && ls", "cd [LOCAL_PATH] && ls", kOneRedaction));
  entries.push_back(
      Same("[REDACTED]", "ask acme about it", "ask [REDACTED] about it", kOneRedaction));

  // The extended formats.
  for (const std::string_view aws :
       {"ASIA", "ABIA", "ACCA", "AGPA", "AIDA", "AROA", "AIPA", "ANPA", "ANVA", "APKA"}) {
    entries.push_back(Format(aws, std::string(aws) + "ABCDEFGHIJKLMN27", "[REDACTED_KEY]"));
  }
  entries.push_back(Format("alibaba", "LTAI5tAbCdEfGhIjKlMn", "[REDACTED_KEY]"));
  entries.push_back(Format("yandex", "AQVNabcdefghijklmnopqrstuvwxyz0123456", "[REDACTED_KEY]"));
  entries.push_back(Format("azure", "abc1Q~abcdefghijklmnopqrstuvwxyz~.-_0", "[REDACTED_KEY]"));
  entries.push_back(Format("databricks", "dapia1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6", "[REDACTED_KEY]"));
  entries.push_back(Format("google-oauth", "GOCSPX-abcdefghijklmnopqrstuvwx", "[REDACTED_KEY]"));
  entries.push_back(Remains("terraform", "abcdefghijklmn.atlasv1." + std::string(60, 'x'),
                            "abcdefghijklmn.atlasv1.[REDACTED_OPAQUE]", "[REDACTED_KEY]"));
  entries.push_back(
      Format("1password", "A3-ABC123-ABCDEFGHIJK-ABCDE-ABCDE-ABCDE", "[REDACTED_KEY]"));
  for (const std::string_view gitlab : {"glrt-", "gldt-", "glft-", "glffct-", "glimt-", "glsoat-",
                                        "glcbt-", "glptt-", "gloas-", "glagent-"}) {
    entries.push_back(
        Format(gitlab, std::string(gitlab) + "abcdefghijklmnopqrst", "[REDACTED_KEY]"));
  }
  entries.push_back(Format("gitlab-registration", "GR1348941abcdefghijkl", "[REDACTED_KEY]"));
  entries.push_back(Remains("gitlab-routable", "glpat-abcdefghijklmnopqrst.01.abcdefghi",
                            "[REDACTED_KEY].01.abcdefghi", "[REDACTED_KEY]"));
  entries.push_back(Format("octopus", "API-ABCDEFGHIJKLMNOPQRSTUVWXYZ", "[REDACTED_KEY]"));
  entries.push_back(
      Format("harness", "pat.abcdefghijklmnopqrstuv.a1b2c3d4e5f6a7b8c9d0e1f2.abcdefghijklmnopqrst",
             "[REDACTED_KEY]"));
  entries.push_back(Format("infracost", "ico-abcdefghijklmnopqrstuvwxyzABCDEF", "[REDACTED_KEY]"));
  entries.push_back(
      Format("huggingface", "hf_abcdefghijklmnopqrstuvwxyzABCDEFGH", "[REDACTED_KEY]"));
  for (const std::string_view shopify : {"shpat_", "shpca_", "shppa_", "shpss_"}) {
    entries.push_back(Format(shopify, std::string(shopify) + "a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6",
                             "[REDACTED_KEY]"));
  }
  entries.push_back(Format("square", "sq0atp-abcdefghijklmnopqrstuv", "[REDACTED_KEY]"));
  entries.push_back(Format("twilio", "SKa1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d6", "[REDACTED_KEY]"));
  entries.push_back(Remains("sendgrid",
                            "SG.abcdefghijklmnopqrstuv.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ",
                            "SG.abcdefghijklmnopqrstuv.[REDACTED_OPAQUE]", "[REDACTED_KEY]"));
  entries.push_back(Format("newrelic-user", "NRAK-ABCDEFGHIJKLMNOPQRSTUVWXYZ0", "[REDACTED_KEY]"));
  entries.push_back(Format("newrelic-browser", "NRJS-a1b2c3d4e5f6a7b8c9d", "[REDACTED_KEY]"));
  entries.push_back(Format("grafana", "glc_abcdefghijklmnopqrstuvwxyzABCDEF", "[REDACTED_KEY]"));
  entries.push_back(Remains("dynatrace", "dt0c01.ABCDEFGHIJKLMNOPQRSTUVWX." + std::string(64, 'A'),
                            "dt0c01.ABCDEFGHIJKLMNOPQRSTUVWX.[REDACTED_OPAQUE]", "[REDACTED_KEY]"));
  entries.push_back(Format("mapbox", "pk.eyJ1IjoiYWJj.abcdefghijklmnopqrstuv", "[REDACTED_KEY]"));
  entries.push_back(Format("discord-bot",
                           "MTIzNDU2Nzg5MDEyMzQ1Njc4.Gh1jKl.abcdefghijklmnopqrstuvwxyzABCDEFGHIJ",
                           "[REDACTED_TOKEN]"));
  entries.push_back(
      Format("telegram-bot", "12345678:AAabcdefghijklmnopqrstuvwxyz012345", "[REDACTED_TOKEN]"));
  entries.push_back(Format("vault", "s.abcdefghijklmnopqrstuvwx", "[REDACTED_TOKEN]"));
  entries.push_back(
      Format("twitter-bearer", "AAAAAAAAAAAAAAAAAAAAAabc%2Bdef%3Dghi", "[REDACTED_TOKEN]"));
  for (const std::string_view webhook :
       {"https://hooks.slack.com/services/T0AB/B0CD/abcdefghijklmnop",
        "https://discord.com/api/webhooks/12345678/abcdefgh",
        "https://ptb.discordapp.com/api/webhooks/1/a",
        "https://contoso.webhook.office.com/webhookb2/x@y/IncomingWebhook/z",
        "https://outlook.office.com/webhook/abc", "https://hooks.zapier.com/hooks/catch/1/abc"}) {
    entries.push_back(Format(webhook, webhook, "[REDACTED_URL]"));
  }
  entries.push_back(Extended("near a credential word", "the api key is x7Kq9pZ2mN4bV8cX",
                             "the api key is x7Kq9pZ2mN4bV8cX", kNothing,
                             "the api key is [REDACTED_OPAQUE]", kOneRedaction));
  // Passwords, hashes and private keys where files, commands and sentences
  // give them: the value goes, the name or option before it stays.
  const std::pair<std::string_view, std::pair<std::string, std::string>> values[] = {
      {"mysql -p", {"mysql -u root -pS3cretPw app", "mysql -u root -p[REDACTED_PASSWORD] app"}},
      {"sshpass -p",
       {"sshpass -p 'S3cretPw' ssh host", "sshpass -p '[REDACTED_PASSWORD]' ssh host"}},
      {"curl -u", {"curl -u dana:S3cretPw -X GET", "curl -u dana:[REDACTED_PASSWORD] -X GET"}},
      {"redis-cli -a", {"redis-cli -a S3cretPw ping", "redis-cli -a [REDACTED_PASSWORD] ping"}},
      {"--requirepass",
       {"redis-server --requirepass S3cretPw", "redis-server --requirepass [REDACTED_PASSWORD]"}},
      {"smbclient -U",
       {"smbclient -U dana%S3cretPw -L srv", "smbclient -U dana%[REDACTED_PASSWORD] -L srv"}},
      {"htpasswd -b",
       {"htpasswd -b users dana S3cretPw", "htpasswd -b users dana [REDACTED_PASSWORD]"}},
      {"sudo -S", {"echo 'S3cretPw' | sudo -S true", "echo '[REDACTED_PASSWORD]' | sudo -S true"}},
      {"docker login -p",
       {"docker login -u ci -p S3cretPw reg", "docker login -u ci -p [REDACTED_PASSWORD] reg"}},
      {"vault login", {"vault login s3cretToken1", "vault login [REDACTED_TOKEN]"}},
      {"name ending in pass", {"SMTP_PASS=S3cretPw", "SMTP_PASS=[REDACTED_PASSWORD]"}},
      {"name ending in pw", {"ldap_bind_pw: 'S3cretPw'", "ldap_bind_pw: '[REDACTED_PASSWORD]'"}},
      {"psk", {"psk=\"S3cretPw\"", "psk=\"[REDACTED_KEY]\""}},
      {"XML element",
       {"<password>S3cretPw</password>", "<password>[REDACTED_PASSWORD]</password>"}},
      {"NuGet ClearTextPassword",
       {"<add key=\"ClearTextPassword\" value=\"S3cretPw\" />",
        "<add key=\"ClearTextPassword\" value=\"[REDACTED_PASSWORD]\" />"}},
      {"escaped JSON",
       {"{\\\"password\\\":\\\"S3cretPw\\\"}", "{\\\"password\\\":\\\"[REDACTED_PASSWORD]\\\"}"}},
      {"PHP define",
       {"define('DB_PASSWORD', 'S3cretPw');", "define('DB_PASSWORD', '[REDACTED_PASSWORD]');"}},
      {"WordPress salt",
       {"define('AUTH_KEY', 'k3y:x y');", "define('AUTH_KEY', '[REDACTED_KEY]');"}},
      {".netrc",
       {"machine h login dana password S3cretPw",
        "machine h login dana password [REDACTED_PASSWORD]"}},
      {".pgpass", {"h.io:5432:db:dana:S3cretPw", "h.io:5432:db:dana:[REDACTED_PASSWORD]"}},
      {"sasl_passwd",
       {"[smtp.example.com]:587 dana:S3cretPw", "[smtp.example.com]:587 dana:[REDACTED_PASSWORD]"}},
      {"OpenVPN auth-user-pass",
       {"<auth-user-pass>\ndana\nS3cretPw\n</auth-user-pass>",
        "<auth-user-pass>\ndana\n[REDACTED_PASSWORD]\n</auth-user-pass>"}},
      {"cookie jar",
       {".x.io\tTRUE\t/\tFALSE\t0\tsid\tabc123",
        ".x.io\tTRUE\t/\tFALSE\t0\tsid\t[REDACTED_TOKEN]"}},
      {"kubectl base64 -d",
       {"$ kubectl get secret x | base64 -d\nS3cretPw",
        "$ kubectl get secret x | base64 -d\n[REDACTED_PASSWORD]"}},
      {"table column", {"DB_PASSWORD    S3cr3t!x", "DB_PASSWORD    [REDACTED_PASSWORD]"}},
      {"stated password",
       {"the admin password is hunter2-not-real", "the admin password is [REDACTED_PASSWORD]"}},
      {"keyed UUID",
       {"heroku key 832d2129-a846-4b3e-9c41-2e1f6c0c7a55", "heroku key [REDACTED_KEY]"}},
      {"openssl -text", {"prime1:\n    00:c4:1f", "prime1:[REDACTED_PRIVATE_KEY]"}},
      {"PuTTY Private-Lines",
       {"Private-Lines: 1\nAAAAIGx5b3Vy", "Private-Lines: 1\n[REDACTED_PRIVATE_KEY]"}},
      {"[REDACTED_HASH]", {"root:$6$salt$abcdefghijklmnopqrstuv:1::", "root:[REDACTED_HASH]:1::"}},
      {"bcrypt", {"$2b$12$abcdefghijklmnopqrstuv", "[REDACTED_HASH]"}},
      {"argon2id",
       {"$argon2id$v=19$m=65536,t=3,p=4$c2FsdHNhbHQ$abcdefghijklmnopqrst", "[REDACTED_HASH]"}},
      {"{SHA}", {"admin:{SHA}abcdefghijklmnopqrstuvwxyz0=", "admin:[REDACTED_HASH]"}},
      {"PGP private key block",
       {"-----BEGIN PGP PRIVATE KEY BLOCK-----\nlQOYBF\n-----END PGP PRIVATE KEY BLOCK-----",
        "[REDACTED_PRIVATE_KEY]"}},
  };
  for (const auto& [what, texts] : values) {
    entries.push_back(
        Extended(what, texts.first, texts.first, kNothing, texts.second, kOneRedaction));
  }
  // What plainly is no secret stays.
  entries.push_back(Same("references and empty values",
                         "the password is wrong; in 1Password; --password-stdin;\n<password/>\n"
                         "SMTP_PASS=${SMTP_PASS}\nSMTP_PASS=\nmysql -u root -p db",
                         "the password is wrong; in 1Password; --password-stdin;\n<password/>\n"
                         "SMTP_PASS=${SMTP_PASS}\nSMTP_PASS=\nmysql -u root -p db",
                         kNothing));
  return entries;
}

std::string Describe(const ContractEntry& entry, std::string_view rules, std::string_view got,
                     const clean::Report& report) {
  return std::string(entry.what) + " (" + std::string(rules) + "): \"" + entry.text + "\" gave \"" +
         std::string(got) + "\" counting " + std::to_string(report.Redactions) + "/" +
         std::to_string(report.Omissions) + "/" + std::to_string(report.LossyConversions);
}

}  // namespace

std::span<const ContractEntry> CatalogueContract() {
  static const std::vector<ContractEntry> entries = Entries();
  return entries;
}

const RE2& ContractLiterals() {
  static const RE2 literals("acme", QuietRegexOptions());
  return literals;
}

std::vector<std::string> ContractBreaches(const clean::Pipeline& pipeline, clean::RuleSet rules) {
  const bool extended = rules == clean::RuleSet::kExtended;
  std::vector<std::string> breaches;
  for (const ContractEntry& entry : CatalogueContract()) {
    const bool differs = extended && entry.extended_differs;
    const std::string& want = differs ? entry.extended : entry.standard;
    const Counts& counts = differs ? entry.extended_counts : entry.standard_counts;
    clean::Report report;
    const Result<std::string> cleaned = pipeline.Clean(entry.text, &ContractLiterals(), report);
    const std::string got = cleaned ? *cleaned : "error: " + cleaned.error()->Message();
    if (got != want || report.Redactions != counts.redactions ||
        report.Omissions != counts.omissions || report.LossyConversions != counts.lossy) {
      breaches.push_back(Describe(entry, extended ? "extended" : "standard", got, report));
    }
  }
  return breaches;
}

}  // namespace tarn::testing
