// SPDX-License-Identifier: MIT
// tarn_corpus: writes the benchmark candidates into one directory.
//
//   tarn_corpus DIR
//
// Every candidate comes from a fixed seed and fixed tables, so two runs on any
// machine write the same bytes; nothing is read from the network or the
// machine. Each file stays at or below its nominal size (16 KiB to 4 MiB,
// always under the 4194304-byte input limit) and is a complete candidate that
// tarn-clean accepts.
//
// realistic-*: a coding conversation spread over items of varied size: prose,
// code, shell output with paths, JSON and YAML configuration, stack traces,
// URLs, and every few kilobytes a secret, an e-mail address or a phone number.
// The other corpora each press on one stage, or on the prefilter (a witness
// every few bytes, witnesses that never make a match, edits over half the
// text); they come at 2 MiB and 4 MiB so that the ratio of their times
// shows whether that stage stays linear.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
// The largest candidate tarn-clean reads; every corpus stays below it.
constexpr std::size_t kInputLimit = 4 * kMiB;
constexpr std::uint64_t kSeed = 0x7a2c0ffee5eedULL;

// splitmix64: tiny, fast and the same everywhere, unlike the standard
// library's distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A number in [lo, hi].
  std::size_t Between(std::size_t lo, std::size_t hi) { return lo + Next() % (hi - lo + 1); }
  bool Percent(std::size_t p) { return Next() % 100 < p; }
  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& table) {
    return table[Next() % N];
  }
  char PickChar(std::string_view alphabet) { return alphabet[Next() % alphabet.size()]; }

 private:
  std::uint64_t state_;
};

using Words = std::array<std::string_view, 24>;

constexpr Words kNouns = {"loader",  "config",   "parser",    "handler", "cache",    "session",
                          "request", "response", "migration", "schema",  "test",     "fixture",
                          "module",  "function", "buffer",    "index",   "queue",    "worker",
                          "client",  "server",   "build",     "import",  "template", "report"};
constexpr Words kVerbs = {"fails",    "returns",  "resolves", "breaks",  "loads",     "parses",
                          "calls",    "skips",    "retries",  "reads",   "writes",    "caches",
                          "throws",   "compiles", "handles",  "expects", "ignores",   "checks",
                          "rewrites", "moves",    "opens",    "closes",  "validates", "logs"};
constexpr Words kFiller = {"the",     "a",       "when",    "after", "because", "so",
                           "then",    "still",   "only",    "again", "now",     "before",
                           "instead", "with",    "without", "in",    "from",    "into",
                           "maybe",   "clearly", "also",    "which", "that",    "this"};
constexpr Words kAdjectives = {
    "old",     "new",      "missing", "stale",   "empty",    "nested",   "relative", "absolute",
    "broken",  "flaky",    "slow",    "default", "cached",   "partial",  "invalid",  "unused",
    "current", "previous", "global",  "local",   "optional", "required", "internal", "public"};
constexpr std::array<std::string_view, 10> kModules = {"ledger",  "billing", "auth",   "scheduler",
                                                       "storage", "metrics", "router", "importer",
                                                       "search",  "notify"};
constexpr std::array<std::string_view, 8> kExtensions = {".py", ".ts",   ".go",   ".cc",
                                                         ".rs", ".yaml", ".json", ".md"};
constexpr std::array<std::string_view, 4> kHomes = {"/home/dana", "/Users/sam", "/home/ci",
                                                    "/srv/app"};
constexpr std::array<std::string_view, 8> kHosts = {
    "docs.python.org",     "github.com",  "pkg.go.dev",           "developer.mozilla.org",
    "en.cppreference.com", "example.com", "internal.example.net", "stackoverflow.com"};
constexpr std::array<std::string_view, 6> kPeople = {"dana.k", "sam",   "lee.wong",
                                                     "ops",    "j.doe", "build-bot"};
// A little text beyond ASCII, as conversations have: accents, dashes,
// arrows, CJK and an emoji outside the Basic Multilingual Plane.
constexpr std::array<std::string_view, 6> kNonAscii = {"café", "naïve",        "—",
                                                       "→",    "設定ファイル", "🚀"};
// Names that mark a credential, as configuration and shell lines spell them.
constexpr std::array<std::string_view, 12> kSecretNames = {
    "password",  "api_key",      "GITHUB_TOKEN", "client-secret", "DB_PASS",    "auth_token",
    "x-api-key", "database_url", "session_id",   "passphrase",    "Set-Cookie", "secret"};

constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

void AppendRandom(Rng& rng, std::string& out, std::string_view alphabet, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(rng.PickChar(alphabet));
}

void AppendNumber(std::string& out, std::size_t n) { out += std::to_string(n); }

std::string Identifier(Rng& rng) {
  std::string id(rng.Pick(kVerbs));
  id.pop_back();  // "loads" -> "load"
  id += '_';
  id += rng.Pick(kNouns);
  return id;
}

std::string ProjectPath(Rng& rng) {
  std::string path(rng.Pick(kHomes));
  path += "/src/";
  path += rng.Pick(kModules);
  path += '/';
  path += rng.Pick(kModules);
  path += '/';
  path += rng.Pick(kNouns);
  path += rng.Pick(kExtensions);
  return path;
}

std::string RelativePath(Rng& rng) {
  std::string path = rng.Percent(50) ? "src/" : "./";
  path += rng.Pick(kModules);
  path += '/';
  path += rng.Pick(kNouns);
  path += rng.Pick(kExtensions);
  return path;
}

std::string Email(Rng& rng) {
  std::string email(rng.Pick(kPeople));
  email += '@';
  email += rng.Percent(50) ? "example.com" : "mail.example.org";
  return email;
}

std::string SafeUrl(Rng& rng) {
  std::string url = "https://";
  url += rng.Pick(kHosts);
  url += '/';
  url += rng.Pick(kModules);
  url += '/';
  url += rng.Pick(kNouns);
  switch (rng.Between(0, 5)) {
    case 0:
      url += "?page=";
      AppendNumber(url, rng.Between(1, 9));
      url += "&sort=asc";
      break;
    case 1:
      url += "#L";
      AppendNumber(url, rng.Between(1, 400));
      break;
    case 2:
      url += ".html";
      break;
    default:
      break;
  }
  return url;
}

// A URL that must not leave the machine: a credential in the query, user
// information, or a path in the fragment.
std::string UnsafeUrl(Rng& rng) {
  std::string url = "https://";
  switch (rng.Between(0, 2)) {
    case 0:
      url += "hooks.example.com/deploy?project=ledger&token=";
      AppendRandom(rng, url, kHex, 20);
      break;
    case 1:
      url += "deploy:";
      AppendRandom(rng, url, kAlnum, 10);
      url += "@git.example.com/ledger.git";
      break;
    default:
      url += "app.example.com/#/settings/profile";
      break;
  }
  return url;
}

// One sentence of conversation prose, with the odd number, identifier, path,
// version or non-ASCII word in it.
void Sentence(Rng& rng, std::string& out) {
  const std::size_t words = rng.Between(6, 18);
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) out += ' ';
    std::string word;
    switch (rng.Between(0, 19)) {
      case 0:
        word = "`" + Identifier(rng) + "()`";
        break;
      case 1:
        AppendNumber(word, rng.Between(2, 500));
        break;
      case 2:
        word = "v" + std::to_string(rng.Between(0, 4)) + "." + std::to_string(rng.Between(0, 19)) +
               "." + std::to_string(rng.Between(0, 9));
        break;
      case 3:
        word = rng.Percent(20) ? std::string(rng.Pick(kNonAscii)) : RelativePath(rng);
        break;
      case 4:
      case 5:
        word = rng.Pick(kAdjectives);
        break;
      case 6:
      case 7:
      case 8:
        word = rng.Pick(kVerbs);
        break;
      case 9:
      case 10:
      case 11:
      case 12:
        word = rng.Pick(kNouns);
        break;
      default:
        word = rng.Pick(kFiller);
        break;
    }
    if (i == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') {
      word[0] = static_cast<char>(word[0] - 'a' + 'A');
    }
    out += word;
  }
  out += rng.Percent(15) ? "?" : ".";
}

void Prose(Rng& rng, std::string& out) {
  const std::size_t sentences = rng.Between(2, 6);
  for (std::size_t i = 0; i < sentences; ++i) {
    if (i > 0) out += ' ';
    Sentence(rng, out);
  }
  out += "\n\n";
}

void PythonCode(Rng& rng, std::string& out) {
  const std::string name = Identifier(rng);
  out += "```python\ndef " + name + "(path: str, retries: int = 3) -> dict:\n";
  out += "    \"\"\"Loads the " + std::string(rng.Pick(kNouns)) + " and checks it.\"\"\"\n";
  out += "    with open(path, encoding=\"utf-8\") as f:\n";
  out += "        data = yaml.safe_load(f) or {}\n";
  out += "    if data.get(\"port\", 0) < " + std::to_string(rng.Between(1, 9000)) + ":\n";
  out += "        raise ValueError(f\"bad port {data['port']} in {path}\")\n";
  out += "    for key, value in data.items():\n";
  out += "        log.debug(\"%s=%r\", key, value)\n";
  out += "    return data\n```\n\n";
}

void CppCode(Rng& rng, std::string& out) {
  const std::string name = Identifier(rng);
  out += "```cpp\nstd::vector<std::string> " + name + "(std::string_view text) {\n";
  out += "  std::vector<std::string> parts;\n";
  out += "  for (std::size_t i = 0, j = 0; i <= text.size(); ++i) {\n";
  out +=
      "    if (i == text.size() || text[i] == '" + std::string(1, rng.PickChar(",;:|")) + "') {\n";
  out += "      parts.emplace_back(text.substr(j, i - j));\n";
  out += "      j = i + 1;\n    }\n  }\n";
  out += "  return parts.size() > " + std::to_string(rng.Between(1, 64)) +
         " ? std::vector<std::string>{} : parts;\n}\n```\n\n";
}

void GoCode(Rng& rng, std::string& out) {
  out += "```go\nfunc (s *Server) handle" + std::string(rng.Pick(kNouns)) +
         "(w http.ResponseWriter, r *http.Request) {\n";
  out += "\tctx, cancel := context.WithTimeout(r.Context(), " + std::to_string(rng.Between(1, 30)) +
         "*time.Second)\n";
  out += "\tdefer cancel()\n";
  out += "\tif err := s.store.Load(ctx, r.URL.Query().Get(\"id\")); err != nil {\n";
  out += "\t\thttp.Error(w, err.Error(), http.StatusInternalServerError)\n\t\treturn\n\t}\n";
  out += "\tw.WriteHeader(http.StatusNoContent)\n}\n```\n\n";
}

void TsxCode(Rng& rng, std::string& out) {
  const std::string noun(rng.Pick(kNouns));
  out += "```tsx\nexport function " + noun + "List({ items }: Props): JSX.Element {\n";
  out += "  const visible = items.filter((x) => x.count > " + std::to_string(rng.Between(0, 9)) +
         ");\n";
  out += "  return (\n    <ul className=\"" + noun + "-list\">\n";
  out += "      {visible.map((x) => <li key={x.id}>{x.name}</li>)}\n    </ul>\n  );\n}\n```\n\n";
}

void ShellListing(Rng& rng, std::string& out) {
  const std::string home(rng.Pick(kHomes));
  const std::string module(rng.Pick(kModules));
  out += "$ ls -la " + home + "/src/" + module + "\n";
  out += "total " + std::to_string(rng.Between(8, 200)) + "\n";
  const std::size_t lines = rng.Between(3, 9);
  for (std::size_t i = 0; i < lines; ++i) {
    out += rng.Percent(30) ? "drwxr-xr-x  " : "-rw-r--r--  ";
    out += std::to_string(rng.Between(1, 9)) + " dana staff ";
    out += std::to_string(rng.Between(96, 65536)) + " Nov " + std::to_string(rng.Between(1, 30)) +
           " 1" + std::to_string(rng.Between(0, 9)) + ":" + std::to_string(rng.Between(10, 59)) +
           " " + std::string(rng.Pick(kNouns)) + std::string(rng.Pick(kExtensions)) + "\n";
  }
  out += "\n";
}

void ShellGrep(Rng& rng, std::string& out) {
  const std::string name = Identifier(rng);
  out += "$ grep -rn \"" + name + "\" src/\n";
  const std::size_t lines = rng.Between(2, 8);
  for (std::size_t i = 0; i < lines; ++i) {
    out += RelativePath(rng) + ":" + std::to_string(rng.Between(1, 900)) + ":    " + name + "(" +
           std::string(rng.Pick(kNouns)) + ", timeout=" + std::to_string(rng.Between(1, 60)) +
           ")\n";
  }
  out += "\n";
}

void ShellGitLog(Rng& rng, std::string& out) {
  out += "$ git log -n 2\n";
  for (int i = 0; i < 2; ++i) {
    out += "commit ";
    AppendRandom(rng, out, kHex, 40);
    out += "\nAuthor: " + std::string(rng.Pick(kPeople)) + " <" + Email(rng) + ">\n";
    out += "Date:   Mon Nov " + std::to_string(rng.Between(1, 30)) +
           " 10:" + std::to_string(rng.Between(10, 59)) + ":00 2026 +0100\n\n    Fix the " +
           std::string(rng.Pick(kAdjectives)) + " " + std::string(rng.Pick(kNouns)) + "\n\n";
  }
}

void ShellTests(Rng& rng, std::string& out) {
  out += "$ pytest -q tests/\n";
  const std::size_t failed = rng.Between(0, 3);
  out += std::string(rng.Between(20, 70), '.') + "F\n";
  out += "FAILED tests/test_" + std::string(rng.Pick(kNouns)) + ".py::test_" + Identifier(rng) +
         " - AssertionError: assert " + std::to_string(rng.Between(0, 99)) +
         " == " + std::to_string(rng.Between(100, 999)) + "\n";
  out += std::to_string(failed + 1) + " failed, " + std::to_string(rng.Between(10, 300)) +
         " passed in " + std::to_string(rng.Between(1, 40)) + "." +
         std::to_string(rng.Between(10, 99)) + "s\n\n";
}

void JsonConfig(Rng& rng, std::string& out) {
  out += "```json\n{\n  \"name\": \"" + std::string(rng.Pick(kModules)) + "\",\n";
  out += "  \"version\": \"1." + std::to_string(rng.Between(0, 30)) + ".0\",\n";
  out += "  \"port\": " + std::to_string(rng.Between(1024, 65000)) + ",\n";
  out += "  \"dataDir\": \"" + std::string(rng.Pick(kHomes)) + "/data\",\n";
  out += "  \"endpoint\": \"" + SafeUrl(rng) + "\",\n";
  out += "  \"retries\": " + std::to_string(rng.Between(0, 9)) + ",\n";
  if (rng.Percent(25)) {
    out += "  \"auth\": {\n    \"token\": \"";
    AppendRandom(rng, out, kAlnum, 24);
    out += "\"\n  },\n";
  }
  out += "  \"features\": [\"" + std::string(rng.Pick(kNouns)) + "\", \"" +
         std::string(rng.Pick(kNouns)) + "\"]\n}\n```\n\n";
}

void YamlConfig(Rng& rng, std::string& out) {
  out += "```yaml\nserver:\n  host: 0.0.0.0\n  port: " + std::to_string(rng.Between(1024, 65000)) +
         "\n";
  out += "database:\n  host: db.internal\n  user: app\n";
  if (rng.Percent(30)) {
    out += "  password: |\n    ";
    AppendRandom(rng, out, kAlnum, 16);
    out += "\n";
  }
  out += "  pool: " + std::to_string(rng.Between(1, 20)) + "\n";
  out += "logging:\n  level: info\n  file: /var/log/" + std::string(rng.Pick(kModules)) + ".log\n";
  out += "  description: >\n    Rotates daily and keeps " + std::to_string(rng.Between(2, 30)) +
         " files.\n```\n\n";
}

void PythonTrace(Rng& rng, std::string& out) {
  out += "Traceback (most recent call last):\n";
  const std::size_t frames = rng.Between(2, 6);
  for (std::size_t i = 0; i < frames; ++i) {
    out += "  File \"" + ProjectPath(rng) + "\", line " + std::to_string(rng.Between(1, 800)) +
           ", in " + Identifier(rng) + "\n    return " + Identifier(rng) + "(self." +
           std::string(rng.Pick(kNouns)) + ")\n";
  }
  out += "FileNotFoundError: [Errno 2] No such file or directory: '" + ProjectPath(rng) + "'\n\n";
}

void JavaTrace(Rng& rng, std::string& out) {
  out += "Exception in thread \"main\" java.lang.IllegalStateException: " +
         std::string(rng.Pick(kNouns)) + " not ready\n";
  const std::size_t frames = rng.Between(3, 8);
  for (std::size_t i = 0; i < frames; ++i) {
    std::string cls(rng.Pick(kNouns));
    cls[0] = static_cast<char>(cls[0] - 'a' + 'A');
    out += "\tat com.example." + std::string(rng.Pick(kModules)) + "." + cls + "." +
           std::string(rng.Pick(kVerbs)) + "(" + cls +
           ".java:" + std::to_string(rng.Between(10, 900)) + ")\n";
  }
  out += "\n";
}

void NodeTrace(Rng& rng, std::string& out) {
  out += "TypeError: Cannot read properties of undefined (reading '" +
         std::string(rng.Pick(kNouns)) + "')\n";
  const std::size_t frames = rng.Between(2, 5);
  for (std::size_t i = 0; i < frames; ++i) {
    out += "    at Object.<anonymous> (" + std::string(rng.Pick(kHomes)) + "/web/src/" +
           std::string(rng.Pick(kNouns)) + ".js:" + std::to_string(rng.Between(1, 300)) + ":" +
           std::to_string(rng.Between(1, 80)) + ")\n";
  }
  out += "\n";
}

void Links(Rng& rng, std::string& out) {
  out += "See " + SafeUrl(rng) + " and " + SafeUrl(rng) + " for the details";
  if (rng.Percent(20)) out += ", and the old hook " + UnsafeUrl(rng);
  out += ".\n\n";
}

// Private data as conversations carry it: a credential line, a key or token
// in prose, an e-mail address, a phone number, now and then a private key.
void Secret(Rng& rng, std::string& out) {
  switch (rng.Between(0, 9)) {
    case 0:
      out += "export " + std::string(rng.Pick(kSecretNames)) + "=";
      AppendRandom(rng, out, kAlnum, 32);
      out += "\n\n";
      break;
    case 1:
      out += "curl -H \"Authorization: Bearer ";
      AppendRandom(rng, out, kAlnum, 40);
      out += "\" " + SafeUrl(rng) + "\n\n";
      break;
    case 2:
      out += "The key I used was sk-";
      AppendRandom(rng, out, kAlnum, 40);
      out += ", rotate it later.\n\n";
      break;
    case 3:
      out += "aws configure set region eu-west-1 # key AKIA";
      AppendRandom(rng, out, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
      out += "\n\n";
      break;
    case 4:
      out += "The cookie holds eyJhbGciOiJIUzI1NiJ9.";
      AppendRandom(rng, out, kBase64Url, 30);
      out += ".";
      AppendRandom(rng, out, kBase64Url, 43);
      out += " until it expires.\n\n";
      break;
    case 5:
      out += "Call me on +44 20 " + std::to_string(rng.Between(1000, 9999)) + " " +
             std::to_string(rng.Between(1000, 9999)) + " or write to " + Email(rng) + ".\n\n";
      break;
    case 6:
      out += "mysql -u root --password ";
      AppendRandom(rng, out, kAlnum, 12);
      out += " ledger < dump.sql\n\n";
      break;
    case 7:
      if (rng.Percent(30)) {
        out += "-----BEGIN OPENSSH PRIVATE KEY-----\n";
        for (int i = 0; i < 5; ++i) {
          AppendRandom(rng, out, kBase64, 70);
          out += "\n";
        }
        out += "-----END OPENSSH PRIVATE KEY-----\n\n";
      } else {
        out += "Ask " + Email(rng) + " for access.\n\n";
      }
      break;
    default:
      out += "Reach " + Email(rng) + " (ticket " + std::to_string(rng.Between(10000, 99999)) +
             ", build " + std::to_string(rng.Between(100, 999)) + ") about it.\n\n";
      break;
  }
}

// Scaffolding an agent wraps around the conversation, and attachments.
void Scaffolding(Rng& rng, std::string& out) {
  switch (rng.Between(0, 3)) {
    case 0:
      out += "<system-reminder>\nThe user's files may have changed; re-read " + RelativePath(rng) +
             " before editing.\n</system-reminder>\n";
      break;
    case 1:
      out += "<environment_context>\n  <cwd>" + std::string(rng.Pick(kHomes)) + "/src/" +
             std::string(rng.Pick(kModules)) + "</cwd>\n  <shell>zsh</shell>\n" +
             "</environment_context>\n";
      break;
    case 2:
      out += "[Image #" + std::to_string(rng.Between(1, 9)) +
             ": source: " + std::string(rng.Pick(kHomes)) + "/Pictures/screenshot-" +
             std::to_string(rng.Between(1, 99)) + ".png]\n";
      break;
    default:
      out += "<command-name>/review</command-name>\n<command-args>" + RelativePath(rng) +
             "</command-args>\n";
      break;
  }
}

using Segment = void (*)(Rng&, std::string&);

// What each kind of entry is made of; a segment listed twice comes twice as
// often.
constexpr std::array<Segment, 8> kUserSegments = {Prose, Prose,  Prose,      PythonTrace,
                                                  Links, Secret, YamlConfig, Scaffolding};
constexpr std::array<Segment, 12> kAgentSegments = {Prose,      Prose,      Prose,  Prose,
                                                    PythonCode, CppCode,    GoCode, TsxCode,
                                                    Links,      JsonConfig, Secret, Prose};
constexpr std::array<Segment, 12> kToolSegments = {
    ShellListing, ShellGrep, ShellGitLog, ShellTests, JsonConfig, YamlConfig,
    PythonTrace,  JavaTrace, NodeTrace,   Secret,     Links,      ShellGrep};

struct ItemKind {
  std::string_view type;
  std::string_view speaker;  // empty: no "speakerId"
};

constexpr ItemKind kUser = {"userMessage", "dana@laptop"};
constexpr ItemKind kAgent = {"agentMessage", ""};
constexpr ItemKind kTool = {"other", ""};

// Appends text to out as the inside of a JSON string.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          constexpr std::string_view kDigits = "0123456789abcdef";
          out += "\\u00";
          out += kDigits[byte >> 4];
          out += kDigits[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
}

// Writes one candidate document item by item and refuses any addition that
// would take the document past its size limit.
class CandidateWriter {
 public:
  CandidateWriter(std::string_view name, std::size_t limit) : limit_(limit) {
    head_ =
        "{\"source\":\"codex\",\"origin\":{\"adapter\":\"codex-cli\","
        "\"sourceHome\":\"/home/dana/.codex\",\"nativeSession\":\"bench-";
    head_ += name;
    head_ +=
        "\"},\"branch\":\"main\",\"title\":\"Benchmark conversation: the config loader\","
        "\"updatedAt\":\"2026-12-01T09:42:10.318Z\",\"completed\":true,"
        "\"sourceModel\":{\"provider\":\"openai\",\"model\":\"gpt-5-codex\"},"
        "\"completeness\":\"complete\",\"items\":[\n";
  }

  // Starts an item; false when not even an empty one fits.
  bool Open(const ItemKind& kind) {
    item_start_ = body_.size();
    open_ = false;
    if (!body_.empty()) body_ += ",\n";
    body_ += "{\"type\":\"";
    body_ += kind.type;
    body_ += "\",";
    if (!kind.speaker.empty()) {
      body_ += "\"speakerId\":\"";
      body_ += kind.speaker;
      body_ += "\",";
    }
    body_ += "\"text\":\"";
    text_start_ = body_.size();
    if (Size() > limit_) {
      body_.resize(item_start_);
      return false;
    }
    open_ = true;
    return true;
  }

  // Adds text to the open item; false, with nothing added, when it does
  // not fit.
  bool Append(std::string_view text) {
    if (!open_) return false;
    const std::size_t before = body_.size();
    AppendEscaped(body_, text);
    if (Size() > limit_) {
      body_.resize(before);
      return false;
    }
    return true;
  }

  // Ends the open item, if any; an item left empty is taken out again.
  void Close() {
    if (!open_) return;
    open_ = false;
    if (body_.size() == text_start_) {
      body_.resize(item_start_);
      return;
    }
    body_ += "\"}";
  }

  std::string Finish() const { return head_ + body_ + std::string(kTail); }

 private:
  static constexpr std::string_view kTail = "\n]}\n";
  static constexpr std::size_t kItemClose = 2;  // "}

  // The document's size were it finished now.
  std::size_t Size() const { return head_.size() + body_.size() + kItemClose + kTail.size(); }

  std::size_t limit_;
  std::string head_;
  std::string body_;
  std::size_t item_start_ = 0;
  std::size_t text_start_ = 0;
  bool open_ = false;
};

// Fills the open item with segments until it holds about target bytes or
// the document is full. Returns false once the document is full.
template <std::size_t N>
bool FillItem(Rng& rng, CandidateWriter& writer, const std::array<Segment, N>& segments,
              std::size_t target) {
  std::size_t written = 0;
  std::string segment;
  while (written < target) {
    segment.clear();
    rng.Pick(segments)(rng, segment);
    if (!writer.Append(segment)) {
      // Close the gap with short sentences, then call the document full.
      for (int tries = 0; tries < 8; ++tries) {
        segment.clear();
        Sentence(rng, segment);
        segment += ' ';
        (void)writer.Append(segment);
      }
      return false;
    }
    written += segment.size();
  }
  return true;
}

// A realistic conversation: short user messages, longer agent answers and
// long tool output, in a loose rotation.
std::string Realistic(std::string_view name, std::size_t limit, Rng& rng) {
  CandidateWriter writer(name, limit);
  bool room = true;
  while (room) {
    const std::size_t pick = rng.Between(0, 9);
    if (pick < 3) {
      room = writer.Open(kUser) && FillItem(rng, writer, kUserSegments, rng.Between(80, 1500));
    } else if (pick < 8) {
      room = writer.Open(kAgent) && FillItem(rng, writer, kAgentSegments, rng.Between(300, 6000));
    } else {
      room = writer.Open(kTool) && FillItem(rng, writer, kToolSegments, rng.Between(800, 12000));
    }
    writer.Close();
  }
  return writer.Finish();
}

// Realistic text in items of item_bytes each: one item holding everything,
// or many of the same size.
std::string EqualItems(std::string_view name, std::size_t limit, std::size_t item_bytes, Rng& rng) {
  CandidateWriter writer(name, limit);
  bool room = true;
  while (room) {
    room = writer.Open(kAgent) && FillItem(rng, writer, kToolSegments, item_bytes);
    writer.Close();
  }
  return writer.Finish();
}

// One item: a fixed opening, then units from next() until the document is
// full.
std::string SingleItem(std::string_view name, std::size_t limit, std::string_view opening,
                       const std::function<void(std::string&)>& next) {
  CandidateWriter writer(name, limit);
  (void)writer.Open(kTool);
  (void)writer.Append(opening);
  // Units vary in size: after the first that does not fit, a few more
  // tries close most of the gap.
  std::string unit;
  for (int misses = 0; misses < 16;) {
    unit.clear();
    next(unit);
    if (!writer.Append(unit)) ++misses;
  }
  writer.Close();
  return writer.Finish();
}

// Realistic text, then a block of the last agent tag that is never closed:
// every tag pass reads the whole text and the last one removes all but the
// opening.
std::string UnclosedTag(std::string_view name, std::size_t limit, Rng& rng) {
  std::string opening;
  for (int i = 0; i < 4; ++i) Prose(rng, opening);
  opening += "<environment_instructions>\n";
  return SingleItem(name, limit, opening, [&](std::string& unit) {
    rng.Pick(kAgentSegments)(rng, unit);
    if (rng.Percent(10)) Scaffolding(rng, unit);
  });
}

// URLs of every kind, about 42 bytes each, a few to a line: safe ones,
// ones with credentials or paths in the query, user information, IPv6
// hosts, escapes that do not decode, trailing punctuation.
void UrlLine(Rng& rng, std::string& out) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += ' ';
    switch (rng.Between(0, 9)) {
      case 0:
        out += "https://a.example.com/x?token=";
        AppendRandom(rng, out, kHex, 8);
        break;
      case 1:
        out += "http://u:p@h.example.org/";
        AppendRandom(rng, out, kAlnum, 12);
        break;
      case 2:
        out += "http://[::1]:8080/api/v1/";
        AppendRandom(rng, out, kAlnum, 10);
        break;
      case 3:
        out += "https://q.example.net/s?q=%2541%252F&p=";
        AppendNumber(out, rng.Between(1, 99));
        break;
      case 4:
        out += "https://c.example.com/r?next=/home/x#/a";
        break;
      case 5:
        out += "(https://docs.example.org/" + std::string(rng.Pick(kNouns)) + ").";
        break;
      case 6:
        out += "https://b.example.com/p%zz/" + std::string(rng.Pick(kNouns));
        break;
      default:
        out += "https://" + std::string(rng.Pick(kHosts)) + "/" + std::string(rng.Pick(kNouns));
        AppendRandom(rng, out, kAlnum, 6);
        break;
    }
  }
  out += '\n';
}

// One line of digit groups and spaces with no line end: the phone pattern
// sees a single run of the whole text.
void DigitRun(Rng& rng, std::string& out) {
  for (int i = 0; i < 16; ++i) {
    AppendRandom(rng, out, "0123456789", rng.Between(1, 12));
    out += rng.Percent(90) ? " " : (rng.Percent(50) ? "  " : " - ");
  }
}

// Hexadecimal and base64 runs from 32 bytes to 64 KiB, some shaped like
// tokens and keys, some ending where no word boundary follows.
void OpaqueRun(Rng& rng, std::string& out) {
  const std::size_t length = std::size_t{32} << rng.Between(0, 11);
  switch (rng.Between(0, 4)) {
    case 0:
      AppendRandom(rng, out, kHex, length);
      break;
    case 1:
      AppendRandom(rng, out, kBase64, length);
      out += "==";
      break;
    case 2:
      out += "eyJ";
      AppendRandom(rng, out, kBase64Url, length);
      out += '.';
      AppendRandom(rng, out, kBase64Url, 40);
      break;
    case 3:
      out += "sk-";
      AppendRandom(rng, out, kBase64Url, length);
      break;
    default:
      AppendRandom(rng, out, kBase64Url, length);
      out += '_';
      break;
  }
  out += rng.Percent(70) ? " " : "\n";
}

// Short lines that name a credential and open a value block: block
// scalars, assignments continued on the next line, opened objects and
// arrays, continued shell lines, and options with their value, at varied
// indentation so that some swallow the lines after them and some do not.
void SecretOpenerLine(Rng& rng, std::string& out) {
  constexpr std::array<std::string_view, 10> kOpenings = {": |", ": >-", ":",    "=",   ": {",
                                                          ": [", "=\\",  ": |+", "= >", " --x"};
  out.append(rng.Between(0, 3) * 2, ' ');
  if (rng.Percent(10)) {
    out += "run --db-password v";
  } else {
    out += rng.Pick(kSecretNames);
    out += '_';
    AppendNumber(out, rng.Between(0, 99999));
    out += rng.Pick(kOpenings);
  }
  out += '\n';
}

// What a text dense with secret-line openers holds, line by line: every
// kind of line that opens a credential line or the value block after it,
// each as short as it can be, so that the secret-line stage finds a line to
// judge, and often a block to swallow, every dozen bytes.
constexpr std::array<std::string_view, 13> kOpenerLines = {
    "password: |",    "pass: >-",     "client_secret: |-", "export SECRET=\\",
    "api_key=",       "token:",       "--password --x",    "run --token",
    "\"secrets\": [", "\"token\": {", "Set-Cookie: a=b",   "session-id =",
    "sid=1"};

// A line of the secret-openers corpus: mostly an opener at a small
// indentation, else a short value line indented under it, or a blank line.
void DenseOpenerLine(Rng& rng, std::string& out) {
  const std::size_t pick = rng.Between(0, 9);
  if (pick < 6) {
    out.append(rng.Between(0, 2) * 2, ' ');
    out += rng.Pick(kOpenerLines);
  } else if (pick < 9) {
    out.append(rng.Between(1, 3) * 2, ' ');
    AppendRandom(rng, out, kAlnum, rng.Between(1, 8));
  }
  out += '\n';
}

// One small match of every stage and extended row, back to back on short
// lines: the prefilter finds a witness every few bytes and every stage has
// edits to make and hits to move.
void WitnessesBackToBack(Rng& rng, std::string& out) {
  switch (rng.Between(0, 5)) {
    case 0:
      out += "<command-name>x</command-name>[Image #1: source: a.png]";
      out += "[tarn asset omitted: file]";
      break;
    case 1:
      out += "-----BEGIN EC PRIVATE KEY-----\nAb==\n-----END EC PRIVATE KEY-----";
      break;
    case 2:
      out += "token: ";
      AppendRandom(rng, out, kAlnum, 4);
      out += "\n--api-key z";
      break;
    case 3:
      out += "Bearer ";
      AppendRandom(rng, out, kAlnum, 8);
      out += " sk-";
      AppendRandom(rng, out, kAlnum, 12);
      out += " eyJ";
      AppendRandom(rng, out, kBase64Url, 10);
      out += ".a.b a@b.io ";
      AppendRandom(rng, out, kHex, 32);
      break;
    case 4:
      out += "555 123 4567 https://u:p@h.io/ /a/b \"./c\" ASIA";
      AppendRandom(rng, out, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 16);
      out += " hf_";
      AppendRandom(rng, out, kAlnum, 34);
      break;
    default:
      out += "SK";
      AppendRandom(rng, out, kHex, 32);
      out += " 12345678:AA";
      AppendRandom(rng, out, kAlnum, 33);
      out += " https://hooks.slack.com/services/T0/B0/";
      AppendRandom(rng, out, kAlnum, 16);
      out += " my token ";
      AppendRandom(rng, out, kAlnum, 20);
      break;
  }
  out += '\n';
}

// Witnesses of every stage and extended row that open a window, or a line
// to judge, but never make a match: a tag never closed by '>', a marker
// without its colon, a key header without its label, secret words without
// ':' or '=', short keys, tokens and runs, a lone '@', a scheme without a
// host, lone slashes, prefixes without their bodies.
void NearMissLine(Rng& rng, std::string& out) {
  constexpr std::array<std::string_view, 16> kNearMisses = {"<system-reminder ",
                                                            "[image of it] ",
                                                            "[tarn asset kept] ",
                                                            "-----begin here ",
                                                            "the token field ",
                                                            "a password ",
                                                            "bearer x ",
                                                            "sk-ab ",
                                                            "eyJab ",
                                                            "a @ b ",
                                                            "x:// ",
                                                            " / ",
                                                            "ASIA ",
                                                            "hf_x ",
                                                            "SK12 ",
                                                            "hooks.slack.com "};
  for (int i = 0; i < 4; ++i) out += rng.Pick(kNearMisses);
  AppendRandom(rng, out, kHex, rng.Between(8, 31));
  out += ' ';
  AppendRandom(rng, out, "0123456789", rng.Between(2, 8));
  out += '\n';
}

// Lines of which about half the bytes are replaced, by several stages in
// turn, with a short stretch of prose between the replacements: each stage
// edits the text everywhere and the witness hits have to follow every edit.
void HalfEditedLine(Rng& rng, std::string& out) {
  switch (rng.Between(0, 3)) {
    case 0:
      out += Email(rng);
      break;
    case 1:
      AppendRandom(rng, out, kHex, 32);
      break;
    case 2:
      out += "+1 555 ";
      AppendNumber(out, rng.Between(100, 999));
      out += ' ';
      AppendNumber(out, rng.Between(1000, 9999));
      break;
    default:
      out += ProjectPath(rng);
      break;
  }
  out += ' ';
  out += rng.Pick(kFiller);
  out += ' ';
  out += rng.Pick(kNouns);
  out += ' ';
  out += rng.Pick(kVerbs);
  out += rng.Percent(50) ? " " : "\n";
}

// A credential opening a block scalar at the top, and everything after it
// indented deeper: one placeholder line swallows the whole text.
std::string BlockScalar(std::string_view name, std::size_t limit, Rng& rng) {
  std::string opening;
  Prose(rng, opening);
  opening += "deploy:\n  password: |\n";
  return SingleItem(name, limit, opening, [&](std::string& unit) {
    std::string segment;
    rng.Pick(kToolSegments)(rng, segment);
    std::size_t begin = 0;
    while (begin < segment.size()) {
      std::size_t end = segment.find('\n', begin);
      if (end == std::string::npos) end = segment.size();
      unit += "    ";
      unit.append(segment, begin, end - begin);
      unit += '\n';
      begin = end + 1;
    }
  });
}

// Shell and log lines full of quoted paths of every opening the path
// patterns know, some quotes never closed, and bare paths between them.
void QuotedPathLine(Rng& rng, std::string& out) {
  switch (rng.Between(0, 6)) {
    case 0:
      out += "open(\"" + ProjectPath(rng) + "\") -> '" + std::string(rng.Pick(kHomes)) +
             "/tmp/out.log'";
      break;
    case 1:
      out += "copy \"C:\\Users\\lee\\" + std::string(rng.Pick(kNouns)) + ".txt\" '~/backup/" +
             std::string(rng.Pick(kNouns)) + "'";
      break;
    case 2:
      out += "include '../" + std::string(rng.Pick(kModules)) + "/" +
             std::string(rng.Pick(kNouns)) + ".h' and \"./" + std::string(rng.Pick(kNouns)) +
             ".h\"";
      break;
    case 3:
      out += "load 'file:///etc/" + std::string(rng.Pick(kModules)) + ".conf' from \"\\\\srv\\" +
             std::string(rng.Pick(kModules)) + "\"";
      break;
    case 4:
      out += "unterminated \"/var/lib/" + std::string(rng.Pick(kModules)) + " and '/opt/" +
             std::string(rng.Pick(kNouns));
      break;
    case 5:
      out += "cp " + ProjectPath(rng) + " ./" + std::string(rng.Pick(kNouns)) + " \"" +
             ProjectPath(rng) + "\"";
      break;
    default:
      out += "\"" + RelativePath(rng) + "\", \"/" + std::string(rng.Pick(kNouns)) + "\", '" +
             std::string(rng.Pick(kNouns)) + "'";
      break;
  }
  out += '\n';
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::size_t ItemCount(std::string_view document) {
  std::size_t n = 0;
  for (std::size_t at = document.find("{\"type\":"); at != std::string_view::npos;
       at = document.find("{\"type\":", at + 1)) {
    ++n;
  }
  return n;
}

// Each corpus gets its own stream of random numbers, so adding a corpus
// never changes the bytes of another.
std::uint64_t SeedFor(std::string_view name) {
  std::uint64_t seed = kSeed;
  for (const char c : name) seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return seed;
}

using Generator = std::function<std::string(std::string_view name, std::size_t limit, Rng&)>;

struct CorpusKind {
  std::string_view name;
  Generator generate;
};

// Text per item of the many-items corpus: with escaping and the last
// segment's overshoot, about 16 KiB of document per item, so about 250 items
// at 4 MiB.
constexpr std::size_t kManyItemText = 16 * kKiB - 768;

// The corpora that each press on one stage; each comes at 2 MiB and 4 MiB.
std::vector<CorpusKind> AdversarialKinds() {
  const auto single = [](std::string_view opening, Segment unit) -> Generator {
    return [opening, unit](std::string_view name, std::size_t limit, Rng& rng) {
      return SingleItem(name, limit, opening, [&](std::string& out) { unit(rng, out); });
    };
  };
  return {
      {"unclosed-tag", UnclosedTag},
      {"urls", single("Links from the crawl log:\n", UrlLine)},
      {"digit-runs", single("Row dump: ", DigitRun)},
      {"hex-base64", single("Blobs:\n", OpaqueRun)},
      {"secret-lines", single("settings:\n", SecretOpenerLine)},
      {"block-scalar", BlockScalar},
      {"quoted-paths", single("Build log:\n", QuotedPathLine)},
      {"secret-openers", single("settings:\n", DenseOpenerLine)},
      {"witnesses", single("Everything at once:\n", WitnessesBackToBack)},
      {"near-misses", single("Almost:\n", NearMissLine)},
      {"half-edited", single("Contacts:\n", HalfEditedLine)},
      {"one-item", [](std::string_view name, std::size_t limit,
                      Rng& rng) { return EqualItems(name, limit, limit, rng); }},
      {"many-items", [](std::string_view name, std::size_t limit,
                        Rng& rng) { return EqualItems(name, limit, kManyItemText, rng); }},
  };
}

// Nominal size and file-name suffix.
struct Size {
  std::size_t bytes;
  std::string_view suffix;
};

constexpr std::array<Size, 5> kRealisticSizes = {Size{16 * kKiB, "16k"}, Size{256 * kKiB, "256k"},
                                                 Size{kMiB, "1m"}, Size{2 * kMiB, "2m"},
                                                 Size{4 * kMiB, "4m"}};
constexpr std::array<Size, 2> kAdversarialSizes = {Size{2 * kMiB, "2m"}, Size{4 * kMiB, "4m"}};

// Every file stays strictly below its nominal size, and so below the input
// limit at 4 MiB.
std::size_t LimitFor(const Size& size) { return std::min(size.bytes, kInputLimit) - 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tarn_corpus DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "tarn_corpus: cannot create %s: %s\n", argv[1], error.message().c_str());
    return 1;
  }

  std::vector<CorpusKind> kinds = {{"realistic", Realistic}};
  for (const CorpusKind& kind : AdversarialKinds()) kinds.push_back(kind);
  for (const CorpusKind& kind : kinds) {
    const bool realistic = kind.name == "realistic";
    const std::span<const Size> sizes = realistic ? std::span<const Size>(kRealisticSizes)
                                                  : std::span<const Size>(kAdversarialSizes);
    for (const Size& size : sizes) {
      const std::string name = std::string(kind.name) + "-" + std::string(size.suffix);
      Rng rng(SeedFor(name));
      const std::string bytes = kind.generate(name, LimitFor(size), rng);
      if (!WriteFile(dir / (name + ".json"), bytes)) {
        std::fprintf(stderr, "tarn_corpus: cannot write %s.json\n", name.c_str());
        return 1;
      }
      std::printf("%-18s %8zu bytes %5zu items\n", name.c_str(), bytes.size(), ItemCount(bytes));
    }
  }
  return 0;
}
