// SPDX-License-Identifier: MIT
#include "testing/catalogue_contract.h"

#include <string>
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
