// SPDX-License-Identifier: MIT
// Each rule is declared once, as in stage_table.cc: literal-led rules as
// their alternatives (head, RE2 around it, examples), the others as a
// pattern with hand witnesses, reach sets built from the class texts the
// pattern uses, and examples. The build proves every row on its examples.
//
// These rows run after every other stage, so they see what the standard
// stages left of a value: a run of nine digits or more is
// [REDACTED_PHONE], a long base64 run [REDACTED_OPAQUE], a path
// [LOCAL_PATH]. A value that begins with '[' is such a placeholder and is
// left alone; a value with one inside it is taken whole.
#include "clean/credential_rows.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/placeholders.h"
#include "clean/rule_declaration.h"

namespace tarn::clean {
namespace {

// What an agent's tool output puts in front of the first line it shows
// (U+23BF), besides indentation.
constexpr std::string_view kToolOutputMark = "\xE2\x8E\xBF";

std::string Str(std::string_view text) { return std::string(text); }

// A placeholder of an earlier stage, standing for part of a value.
constexpr std::string_view kRemains = R"(\[(?:REDACTED_[A-Z_]+|LOCAL_PATH)\])";

// Indentation at the start of a line, with the mark of tool output.
std::string LineLead() { return "[ \\t]*(?:" + Str(kToolOutputMark) + "[ \\t]*)?"; }

// A value as a setting or an option gives it: quoted (the text inside the
// quotes is the value), or unquoted up to white space, a quote or a shell
// separator. What is plainly not a secret is left: a reference to a
// variable or a template ($X, ${X}, %X%, {{ x }}), a placeholder (<x>,
// [REDACTED_...]), a mask (***), an option (-x), a comment, and an
// unquoted value that a call's '(' follows, which is code.
std::string Value() {
  const std::string double_quoted = R"re("([^"\s$%{<\[*][^"\n]*)")re";
  const std::string single_quoted = R"re('([^'\s$%{<\[*][^'\n]*)')re";
  const std::string unquoted =
      R"(([^\s'"`$%{}<>\[\]()#*,;|&\\-][^\s'"`(),;|&<>]*)(?:[\s'"`,;|&<>)]|\z))";
  return "(?:" + double_quoted + "|" + single_quoted + "|" + unquoted + ")";
}

// A user and a password joined by sep, as curl and smbclient take them:
// the password is the value.
std::string UserAndPassword(char sep) {
  const std::string s(1, sep);
  return "(?:'[^'\\s" + s + "]*" + s + R"re(([^'\s$][^'\n]*)'|")re" + "[^\"\\s" + s + "]*" + s +
         R"re(([^"\s$][^"\n]*)"|)re" + "[^\\s'\"" + s + "]*" + s + R"(([^\s'"$][^\s'"]*)))";
}

// A value that looks chosen, as a sentence states one: six characters or
// more up to white space or a quote, at least one of them a digit or a
// symbol ("hunter2-not-real", "P@ssw0rd$1"), so that "wrong", "required"
// and "8" stay.
std::string Chosen() {
  const std::string first = R"([^\s'"`\[$%{<(])";
  const std::string any = R"([^\s'"`])";
  const std::string mark = R"([0-9!@#$%^&*+=?~])";
  const std::string first_mark = R"([0-9!@#^&*+=?~])";
  return "(" + first_mark + any + "{5,}|" + first + mark + any + "{4,}|" + first + any + mark +
         any + "{3,}|" + first + any + "{2}" + mark + any + "{2,}|" + first + any + "{3}" + mark +
         any + "+|" + first + any + "{4,}" + mark + any + "*)";
}

// A value that a line holds alone after its name.
constexpr std::string_view kLoneValue = R"(([^\s'"`$%{<\[*#-][^\s]*)[ \t]*(?:\n|\z))";

// ---------------------------------------------------------------------------
// Command lines

// What a command line may hold between the command and the option: no line
// end and no shell separator, so the option belongs to the command.
constexpr std::string_view kSameCommand = R"([^\n|;&]*?[ \t])";

PatternRow PasswordCommandRow() {
  const std::string same = Str(kSameCommand);
  const std::string mysql = "[a-z]*\\b" + same + "-p";
  const std::string login = R"([ \t]+login\b)" + same + R"(-p[ \t]+)";
  return DeclaredRow(
      "password-command", kPasswordPlaceholder,
      {.opening = R"(\b)",
       .alternatives =
           {{"mysql",
             mysql,
             {"mysql -u root -pS3cret app", "$ mysqldump -h db -p'pa ss' app > x.sql",
              "mysql -p\"Pw-1\"\n"}},
            {"mariadb", mysql, {"mariadb -uroot -pS3cret"}},
            {"sshpass",
             same + R"(-p[ \t]*)",
             {"sshpass -p 'S3cret!' ssh dana@host", "sshpass -pHunter2 scp a b"}},
            {"redis-cli",
             same + R"((?:-a|--pass)[ \t]+)",
             {"redis-cli -h r -a S3cret ping", "redis-cli --pass 'x y' ping"}},
            {"requirepass", R"([ \t]+)", {"redis-server --requirepass S3cret"}},
            {"masterauth", R"([ \t]+)", {"masterauth S3cret"}},
            {"htpasswd",
             R"((?:[ \t]+-[A-Za-z0-9]+)*[ \t]+-[A-Za-z]*b[A-Za-z]*(?:[ \t]+-[A-Za-z0-9]+)*[ \t]+(?:[^\s-]\S*[ \t]+)?[^\s-]\S*[ \t]+)",
             {"htpasswd -bc .htpasswd dana S3cret", "htpasswd -nbB dana S3cret"}},
            {"docker", login, {"docker login -u dana -p S3cret registry.example.com"}},
            {"podman", login, {"podman login -p 'S3cret' quay.io"}}},
       .closing = Value()});
}

// A user and a password in one argument: curl -u user:password, smbclient
// -U user%password.
PatternRow UserPasswordCommandRow() {
  const std::string same = Str(kSameCommand);
  return DeclaredRow(
      "user-password-command", kPasswordPlaceholder,
      {.opening = R"(\b)",
       .alternatives = {{"curl",
                         same + R"((?:-u|--user)(?:[ \t]+|=)?)" + UserAndPassword(':'),
                         {"curl -u dana:S3cret https://x", "curl -s --user 'dana:pw 1' x",
                          "curl --user=\"dana:pw\" x", "curl -udana:pw x"}},
                        {"smbclient",
                         same + R"((?:-U|--user)(?:[ \t]+|=)?)" + UserAndPassword('%'),
                         {"smbclient //srv/share -U dana%S3cret", "smbclient -U 'dana%pw 1' //s/x",
                          "smbclient --user=\"dana%pw\" x"}}}});
}

// A password echoed into sudo -S.
PatternRow SudoStdinRow() {
  return DeclaredRow(
      "sudo-stdin", kPasswordPlaceholder,
      {.opening = R"(\b)",
       .alternatives = {
           {"echo",
            R"re([ \t]+(?:'([^'\n$]+)'|"([^"\n$]+)"|([^\s'"|$]+))[ \t]*\|[ \t]*sudo\b)re" +
                Str(kSameCommand) + "-[A-Za-z]*S",
            {"echo 'S3cret' | sudo -S apt update", "echo \"pw 1\"|sudo -kS x",
             "echo S3cret | sudo -S ls"}}}});
}

// A token given to vault login as its argument: the first argument that is
// neither an option nor a key=value pair.
PatternRow VaultLoginRow() {
  return DeclaredRow(
      "vault-login", kTokenPlaceholder,
      {.opening = R"(\b)",
       .alternatives = {{"vault",
                         R"([ \t]+login(?:[ \t]+-\S+)*[ \t]+([^\s=$\[<'"-][^\s=]*)(?:\s|\z))",
                         {"vault login hvs.CAESIabc", "vault login -no-print x1 y",
                          "$ vault login abcdef\n"}}}});
}

// ---------------------------------------------------------------------------
// Settings whose name ends in a word for a password or a key

// A name's earlier parts, each followed by a separator, so that the word
// ends the name and starts no other word (bypass, compass).
constexpr std::string_view kNamePartClass = "a-z0-9";
constexpr std::string_view kNameSeparatorClass = "_.-";

std::string NameParts(bool at_least_one) {
  return R"(\b(?:[)" + Str(kNamePartClass) + "]+[" + Str(kNameSeparatorClass) + "])" +
         (at_least_one ? "+" : "*");
}

// Every byte the earlier parts of a name can hold, in a name that ends in
// head.
std::string EveryNameByte(std::string_view head) {
  return "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_abcdefghijklmnopqrstuvwxyz." + Str(kKelvinSign) +
         Str(kLongS) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ-" + Str(head) + "=v";
}

// What follows the name: a closing quote, '=', ':=' or '=>' and the value
// (a command may follow, as in MYSQL_PWD=x mysqldump), or ':' and a value
// that ends the line or an inline mapping ("pwd: Jim Meyering" in a list
// of credits is no setting). An unquoted value of digits alone is a
// number in code (status_pass = 1).
std::string AssignedValue() {
  const std::string first = R"([^\s'"`$%{}<>\[\]()#*,;|&\\0-9-])";
  const std::string rest = R"([^\s'"`(),;|&<>])";
  const std::string unquoted = "((?:" + first + "|[0-9]+" + R"([^\s'"`(),;|&<>0-9]))" + rest + "*)";
  const std::string line_rest = R"([^\s'"`(),;|&<>}])";
  const std::string line_unquoted =
      "((?:" + first + "|[0-9]+" + R"([^\s'"`(),;|&<>}0-9]))" + line_rest + "*)";
  const std::string double_quoted = R"re("([^"\s$%{<\[*][^"\n]*)")re";
  const std::string single_quoted = R"re('([^'\s$%{<\[*][^'\n]*)')re";
  return R"(['"]?[ \t]*(?:(?::=|=>|=)[ \t]*(?:)" + double_quoted + "|" + single_quoted + "|" +
         unquoted + R"((?:[\s'"`,;|&<>)]|\z))|:[ \t]*(?:)" + double_quoted + "|" + single_quoted +
         "|" + line_unquoted + R"([ \t]*(?:[,}]|(?m:$)))))";
}

// The bytes that can follow a name: the start of AssignedValue.
constexpr std::string_view kAfterName = R"('" \t:=)";

PatternRow NamedRow(std::string name, std::string_view placeholder,
                    std::vector<std::pair<std::string, bool>> heads) {
  std::vector<Alternative> alternatives;
  for (auto& [head, needs_part] : heads) {
    std::vector<std::string> examples = {"SMTP_" + head + "=S3cret",
                                         "  app_db_" + head + ": 'pw 1'",
                                         "{\"mail." + head + "\": \"x\"}",
                                         "$cfg = ['x_" + head + "' => 'v'];",
                                         "x_" + head + "\t= v",
                                         EveryNameByte(head)};
    if (!needs_part) examples.push_back(head + " := v");
    alternatives.push_back(
        {head, "", std::move(examples), NameParts(needs_part), {}, Str(kAfterName)});
  }
  return DeclaredRow(std::move(name), placeholder,
                     {.flags = "(?i)",
                      .head_case = HeadCase::kFolded,
                      .alternatives = std::move(alternatives),
                      .closing = AssignedValue(),
                      .before = {kUnbounded, ReachBytes({kNamePartClass, kNameSeparatorClass},
                                                        /*folded=*/true)}});
}

// Names whose last part says password: SMTP_PASS, ansible_become_pass,
// grafana_admin_pw, MYSQL_PWD, LDAP_BIND_CREDENTIALS. "credentials" alone
// is a fetch option in code, so it needs a part before it.
PatternRow PasswordNameRow() {
  return NamedRow("password-name", kPasswordPlaceholder,
                  {{"pass", false},
                   {"pwd", false},
                   {"pw", false},
                   {"credentials", true},
                   {"rediscli_auth", false}});
}

// Names whose last part says key material: a pre-shared key, a pepper, a
// salt, an AES, encryption, signing, master or HMAC key.
PatternRow KeyNameRow() {
  std::vector<std::pair<std::string, bool>> heads = {
      {"psk", false}, {"pepper", false}, {"salt", false}};
  for (const std::string_view kind : {"aes", "encryption", "signing", "master", "hmac", "cipher"}) {
    for (const std::string_view sep : {"_", "-", ".", ""}) {
      heads.push_back({Str(kind) + Str(sep) + "key", false});
    }
  }
  return NamedRow("key-name", kKeyPlaceholder, std::move(heads));
}

// ---------------------------------------------------------------------------
// Formats that name a credential without ':' or '='

// XML elements and .NET settings: <password>x</password>,
// <add key="ClearTextPassword" value="x" />.
constexpr std::string_view kElementNameClass = "a-z0-9_.:-";

PatternRow PasswordElementRow() {
  const std::string element_lead = "<[" + Str(kElementNameClass) + "]*";
  const std::string text = R"(([^<\s$%{\[*][^<\n]*)</)";
  const auto element = [&](std::string head, std::vector<std::string> examples) {
    return Alternative{std::move(head), text, std::move(examples), element_lead};
  };
  return DeclaredRow(
      "password-element", kPasswordPlaceholder,
      {.flags = "(?i)",
       .head_case = HeadCase::kFolded,
       .alternatives = {element("password>",
                                {"<server><password>S3cret</password></server>",
                                 "<db.Password>pw 1</db.Password>",
                                 "<" + TextOfEveryByte(kElementNameClass) + Str(kKelvinSign) +
                                     Str(kLongS) + "ABCDEFGHIJKLMNOPQRSTUVWXYZpassword>x</x>"}),
                        element("passwd>", {"<passwd>x</passwd>"}),
                        element("passphrase>", {"<keyPassphrase>x y</keyPassphrase>"}),
                        element("pwd>", {"<pwd>x</pwd>"}),
                        element("secret>", {"<client-secret>x</client-secret>"}),
                        {"password\"",
                         R"re([ \t]+value[ \t]*=[ \t]*"([^"\s$%{\[*][^"\n]*)")re",
                         {"<add key=\"ClearTextPassword\" value=\"S3cret\" />",
                          "key = \"password\" value=\"x\"", "key\t=\t\"password\" value=\"x\""},
                         R"(\bkey[ \t]*=[ \t]*"[)" + Str(kElementNameClass) + "]*"}},
       .before = {kUnbounded, ReachBytes({"<", kElementNameClass, "\" \\t="}, /*folded=*/true)}});
}

// A password in JSON that sits inside a JSON string, its quotes escaped:
// a logged request body, a HAR postData text.
constexpr std::string_view kEscapedNameClass = "a-z0-9_-";

PatternRow EscapedJsonRow(std::string name, std::string_view placeholder,
                          std::initializer_list<std::string_view> words) {
  const std::string lead = R"(\\"[)" + Str(kEscapedNameClass) + "]*";
  const std::string body =
      R"([ \t]*:[ \t]*\\"((?:[^\\"\s$%{\[*]|\\[^"\s])(?:[^\\"\n]|\\[^"\n])*)\\")";
  std::vector<Alternative> alternatives;
  for (const std::string_view word : words) {
    alternatives.push_back(
        {Str(word) + "\\\"",
         "",
         {"{\\\"user\\\":\\\"dana\\\",\\\"" + Str(word) + "\\\":\\\"S3\\\\cret\\\"}",
          "\\\"db_" + Str(word) + "\\\" : \\\"x\\\""},
         lead});
  }
  alternatives.front().examples.push_back(
      "\\\"" + TextOfEveryByte(kEscapedNameClass) + Str(kKelvinSign) + Str(kLongS) +
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + Str(*words.begin()) + "\\\":\\\"x\\\"");
  return DeclaredRow(
      std::move(name), placeholder,
      {.flags = "(?i)",
       .head_case = HeadCase::kFolded,
       .alternatives = std::move(alternatives),
       .closing = body,
       .before = {kUnbounded, ReachBytes({kEscapedNameClass, "\\\\\""}, /*folded=*/true)}});
}

// PHP constants: define('DB_PASSWORD', '...'), and WordPress's keys and
// salts, define('AUTH_KEY', '...').
PatternRow DefineRow(std::string name, std::string_view placeholder, std::string_view words,
                     std::vector<std::string> examples) {
  return DeclaredRow(
      std::move(name), placeholder,
      {.alternatives = {{"define(",
                         R"([ \t]*['"][A-Z0-9_]*)" + Str(words) +
                             R"re(['"][ \t]*,[ \t]*(?:'([^'\n]+)'|"([^"\n$][^"\n]*)"))re",
                         std::move(examples)}}});
}

// .netrc: "machine h login u password p" on one line, or "password p" on a
// line of its own; and an OpenVPN inline <auth-user-pass> block or
// auth.txt shown after its name: a user line, then the password line.
PatternRow NetrcRow() {
  const std::string lead = LineLead();
  return DeclaredRow(
      "netrc-password", kPasswordPlaceholder,
      {.alternatives = {{"machine",
                         R"([ \t]+\S+(?:[ \t]+(?:login|account)[ \t]+\S+)*[ \t]+password[ \t]+)" +
                             Value(),
                         {"machine api.example.com login dana password S3cret"}},
                        {"password",
                         R"([ \t]+)" + Str(kLoneValue),
                         {"machine h\n  login dana\n  password S3cret\n", "\tpassword x",
                          Str(kToolOutputMark) + " password x"},
                         "(?m:^)" + lead},
                        {"<auth-user-pass>",
                         R"([ \t]*\n)" + lead + R"([^\s<]+[ \t]*\n)" + lead + R"(([^\s<]\S*))",
                         {"<auth-user-pass>\ndana\nS3cret\n</auth-user-pass>"}},
                        {"auth.txt",
                         R"([^\n]*\n(?:)" + lead + R"(```[^\n]*\n)?)" + lead +
                             R"([^\s`$]\S*[ \t]*\n)" + lead + Str(kLoneValue),
                         {"$ cat auth.txt\ndana\nS3cret", "auth.txt:\n```\ndana\nS3cret\n```"}}},
       .before = {kUnbounded, ReachBytes({" \\t", kToolOutputMark})}});
}

// Table output where a name and its value stand in columns: vault kv get,
// PowerShell's Get-ChildItem Env:. The value must look chosen, since a
// line of two words is also a heading.
constexpr std::string_view kColumnNameClass = "a-z0-9_.-";
// What a value and the blanks around it hold: it ends with its line, and
// a quote makes it code or a string, not a column.
constexpr std::string_view kColumnValueBytes = R"(^\n\f\r'"`)";

PatternRow ColumnRow() {
  const std::string lead = "(?m:^)" + LineLead() + "[" + Str(kColumnNameClass) + "]*";
  const std::string body = R"([ \t]+)" + Chosen() + R"([ \t]*(?m:$))";
  std::vector<Alternative> alternatives;
  for (const std::string_view word : {"password", "passwd", "pass", "pwd", "secret", "token"}) {
    alternatives.push_back(
        {Str(word),
         "",
         {"Key    Value\n---    -----\n" + Str(word) + "    S3cr3t!x\n",
          "DB_" + Str(word) + "                    hunter2-x", Str(word) + "\tS3cr3t!x"},
         lead,
         {},
         " \\t"});
  }
  alternatives.front().examples.push_back(
      " \t" + Str(kToolOutputMark) + " \t" + TextOfEveryByte(kColumnNameClass) + Str(kKelvinSign) +
      Str(kLongS) + "ABCDEFGHIJKLMNOPQRSTUVWXYZpassword 1x2y3z");
  // Every byte a value can hold, between blanks.
  alternatives.front().examples.push_back("password \t " + TextOfEveryByte(R"(^\t\n\f\r '"`)") +
                                          " \t\nnext line");
  // A line-led occurrence walks back over the name that runs into the word,
  // then over blanks and the output mark alone: "a password" in a sentence
  // is no column. The reach before a match goes over both.
  const std::string name_bytes = ReachBytes({kColumnNameClass}, /*folded=*/true);
  const std::string blank_bytes = ReachBytes({" \\t", kToolOutputMark});
  return DeclaredRow("column-password", kPasswordPlaceholder,
                     {.flags = "(?i)",
                      .head_case = HeadCase::kFolded,
                      .alternatives = std::move(alternatives),
                      .closing = body,
                      .before = {kUnbounded, ReachBytes({blank_bytes, name_bytes})},
                      .after = {kUnbounded, Str(kColumnValueBytes)},
                      .line_lead = Prefilter::LineLead{name_bytes, blank_bytes}});
}

// A secret that kubectl printed through base64 -d: the line after the
// command.
PatternRow DecodedSecretRow() {
  return DeclaredRow(
      "decoded-secret", kPasswordPlaceholder,
      {.opening = R"(\b)",
       .alternatives = {{"kubectl",
                         R"(\b[^\n]*\|[ \t]*base64[ \t]+(?:-d|--decode|-D)\b[^\n]*\n)" +
                             LineLead() + R"(([^\s$#>`][^\n]*))",
                         {"$ kubectl get secret db -o jsonpath='{.data.pw}' | base64 -d\nS3cret",
                          "kubectl get secret x | base64 --decode\n  pw 1\n"}}}});
}

// .pgpass: host:port:database:user:password on a line of its own.
constexpr std::string_view kPgpassHostClass = R"(^\t\n\f\r :)";

PatternRow PgpassRow() {
  // A database and a user: '*' or a name with a letter in it, unlike the
  // day counts of a shadow line.
  const std::string named = R"((?:\*|[^\s:]*[A-Za-z_][^\s:]*))";
  return {"pgpass",
          "(?m)^" + LineLead() + R"([^\s:#][^\s:]*:(?:[0-9]{3,5}|\*):)" + named + ":" + named +
              R"(:((?:[^\s:\\$]|\\.)(?:[^\s:\\]|\\.)*)[ \t]*$)",
          kPasswordPlaceholder,
          {":"},
          // The port between its colons, and the first byte of the
          // database's name: grep -n's "file:780:    code" is no line of it.
          {{R"(:(?:[0-9]{3,5}|\*):[^\t\n\f\r :])"},
           Reach{kUnbounded, ReachBytes({" \\t", kToolOutputMark, kPgpassHostClass})},
           Reach{}},
          {"db.example.com:5432:app:dana:S3cret", "*:*:*:postgres:pw",
           " \ta" + TextOfEveryByte(kPgpassHostClass) + ":65432:db:u:p",
           Str(kToolOutputMark) + " h:1234:db:u:p\\:w"}};
}

// Postfix sasl_passwd: [host]:port user:password.
constexpr std::string_view kHostClass = "A-Za-z0-9.-";

PatternRow SaslPasswdRow() {
  return {"sasl-passwd",
          R"(\[[A-Za-z0-9.-]+\]:[0-9]+[ \t]+[^\s:]+:([^\s$]\S*))",
          kPasswordPlaceholder,
          {"]:"},
          {{R"(\]:[0-9])"}, Reach{kUnbounded, ReachBytes({"[", kHostClass})}, Reach{}},
          {"[smtp.gmail.com]:587 dana@gmail.com:S3cret",
           "[" + TextOfEveryByte(kHostClass) + "]:25 [REDACTED_EMAIL]:pw"}};
}

// A Netscape cookie jar line: domain, subdomains flag, path, secure flag,
// expiry, name, value, separated by tabs. The expiry's digits may have
// become [REDACTED_PHONE].
PatternRow CookieJarRow() {
  const std::string body =
      R"([^\t\n]*\t(?:TRUE|FALSE)\t(?:[0-9]+|\[REDACTED_PHONE\])\t[^\t\n]+\t([^\t\n]+))";
  return DeclaredRow(
      "cookie-jar", kTokenPlaceholder,
      {.alternatives = {{"\tTRUE\t", body, {".example.com\tTRUE\t/\tTRUE\t0\tsid\tabc123"}},
                        {"\tFALSE\t",
                         body,
                         {"x.io\tFALSE\t[LOCAL_PATH]\tFALSE\t[REDACTED_PHONE]\tsession\tv"}}}});
}

// ---------------------------------------------------------------------------
// Password hashes

// The characters of a crypt hash and of base64, and the tail of a hash: at
// least n of them, or any run of them with a placeholder that stood for
// part of it (tried first, so that the hash is taken to its end).
std::string HashTail(std::string_view chars, int n) {
  const std::string c = "[" + Str(chars) + "]";
  const std::string unit = "(?:" + c + "|" + Str(kRemains) + ")";
  return "(?:" + unit + "*" + Str(kRemains) + unit + "*|" + c + "{" + std::to_string(n) + ",})";
}

PatternRow HashRow() {
  const std::string crypt = "./A-Za-z0-9";
  const std::string b64 = "A-Za-z0-9+/";
  const std::string salt = "(?:[./A-Za-z0-9]|" + Str(kRemains) + "){1,64}";
  const std::string sha_crypt = R"((?:rounds=[0-9]+\$)?)" + salt + R"(\$)" + HashTail(crypt, 20);
  const std::string bcrypt = R"([0-9]{2}\$)" + HashTail(crypt, 20);
  const std::string argon2 = R"((?:v=[0-9]+\$)?m=[0-9]+,t=[0-9]+,p=[0-9]+\$)" + HashTail(b64, 8) +
                             R"(\$)" + HashTail(b64, 20);
  const std::string hash = "$6$rounds=5000$saltsalt$abcdefghijklmnopqrstuvwxyz0123456789./AB";
  return DeclaredRow(
      "password-hash", kHashPlaceholder,
      {.alternatives = {
           {"$1$", sha_crypt, {"dana:$1$saltsalt$abcdefghijklmnopqrstuv:19000:0:99999:7:::"}},
           {"$5$", sha_crypt, {"$5$salt$abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG"}},
           {"$6$", sha_crypt, {hash, "root:$6$a.b/c$[REDACTED_OPAQUE].x/[REDACTED_PHONE]:1::"}},
           {"$2a$", bcrypt, {"$2a$10$abcdefghijklmnopqrstuvwxyz0123456789./ABCDEFGHIJKLMNO"}},
           {"$2b$", bcrypt, {"hash = '$2b$12$[REDACTED_OPAQUE]'"}},
           {"$2y$", bcrypt, {"dana:$2y$05$abcdefghijklmnopqrstuv"}},
           {"$y$",
            R"((?:[./A-Za-z0-9]|)" + Str(kRemains) + R"()+\$)" + salt + R"(\$)" +
                HashTail(crypt, 20),
            {"dana:$y$j9T$saltsaltsalt$abcdefghijklmnopqrstuvwxyz0123456789.:1"}},
           {"$argon2id$",
            argon2,
            {"$argon2id$v=19$m=65536,t=3,p=4$c2FsdHNhbHQ$abcdefghijklmnopqrstuvwxyz0123"}},
           {"$argon2i$", argon2, {"$argon2i$m=4096,t=3,p=1$c2FsdHNhbHQ$[REDACTED_OPAQUE]"}},
           {"$argon2d$", argon2, {"$argon2d$v=19$m=4096,t=3,p=1$c2FsdHNhbHQ$abcdefghijklmnopqrst"}},
           {"$apr1$", sha_crypt, {"dana:$apr1$saltsalt$abcdefghijklmnopqrstuv"}},
           {"{SHA}", HashTail(b64, 20) + "={0,2}", {"dana:{SHA}abcdefghijklmnopqrstuvwx+/A="}},
           {"{SSHA}", HashTail(b64, 20) + "={0,2}", {"userPassword: {SSHA}[REDACTED_OPAQUE]"}}}});
}

// ---------------------------------------------------------------------------
// Private keys outside PEM blocks

// The base64 lines of a key body, placeholders of earlier stages among
// them.
std::string Base64Lines() {
  const std::string line = R"([ \t]*(?:[A-Za-z0-9+/=]|)" + Str(kRemains) + ")+";
  return "((?:" + line + "\\n)*" + line + ")(?m:$)";
}

PatternRow KeyOutsidePemRow() {
  const std::string hex_pairs = R"(((?:[ \t]*\n?[ \t]*[0-9a-fA-F]{2}(?::|(?m:$)))+))";
  const auto dump = [&](std::string head) {
    return Alternative{head, hex_pairs, {head + "\n    00:c4:1f:2a:\n    9b:07"}};
  };
  return DeclaredRow(
      "private-key-outside-pem", kPrivateKeyPlaceholder,
      {.alternatives = {
           {"-----BEGIN PGP PRIVATE KEY BLOCK-----",
            R"((?s:.*?)(?:-----END PGP PRIVATE KEY BLOCK-----|\z))",
            {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF\n-----END PGP PRIVATE KEY "
             "BLOCK-----",
             "-----BEGIN PGP PRIVATE KEY BLOCK-----\nunended"}},
           {"Private-Lines:",
            R"([ \t]*[0-9]+[ \t]*\n)" + Base64Lines(),
            {"Private-Lines: 1\nAAAAIGx5b3VyIHByaXZhdGU=\nPrivate-MAC: [REDACTED_OPAQUE]"}},
           dump("privateExponent:"),
           dump("prime1:"),
           dump("prime2:"),
           dump("exponent1:"),
           dump("exponent2:"),
           dump("coefficient:"),
           dump("priv:")}});
}

// ---------------------------------------------------------------------------
// Prose

// A password stated in a sentence: "the admin password is hunter2-x", "set
// the password to P@ss1234", "with password 'P@ssw0rd$1'".
PatternRow StatedPasswordRow() {
  const std::string chosen = Chosen();
  const std::string body = R"(s?[ \t]+(?:(?:is|was|to|=)[ \t]+[`'"]?|[`'"]))" + chosen;
  // The word, a plural's s and the blanks, then the verb or sign with a
  // blank or the quote that must come next: "password the" and "a password
  // a password" are no witness. A third blank in a row is one, which
  // bounds the witness's width however many blanks a match holds.
  const std::string verb =
      "(?:" + FoldedWitness("is") + "|" + FoldedWitness("was") + "|" + FoldedWitness("to") + "|=)";
  const auto word = [&](std::string head, std::vector<std::string> examples) {
    examples.push_back(head + "s 'x1y2z3'");
    examples.push_back(head + "\tis x1y2z3");
    examples.push_back(head + " \t  was x1y2z3");
    const std::string lead = FoldedWitness(head) + FoldedWitness("s") + "?";
    std::vector<std::string> witnesses = {lead + R"([ \t]{1,2}(?:)" + verb + R"([ \t]|[`'"]))",
                                          lead + R"([ \t]{3})"};
    return Alternative{std::move(head), "", std::move(examples), {}, std::move(witnesses)};
  };
  return DeclaredRow(
      "stated-password", kPasswordPlaceholder,
      {.flags = "(?i)",
       .head_case = HeadCase::kFolded,
       .opening = R"(\b)",
       .alternatives = {word("password",
                             {"the admin password is hunter2-not-real",
                              "with password 'P@ssw0rd$1'", "my db password is S3cr3t!pass.",
                              "set the password to 1abcde", "password was a1bcde",
                              "password = ab2cde", "passwords to abc3de", "password is abcd4e",
                              "password is abcde5x", "Pa" + Str(kLongS) + "sword `x1y2z3`"}),
                        word("passphrase", {"the passphrase is correct-horse-9"}),
                        word("passwd", {"root passwd is t00r!x"}),
                        word("passcode", {"the passcode is 1234-5678"})},
       .closing = body});
}

// A UUID right after a word for a key or a token: "heroku key 832d2129-…".
PatternRow KeyedUuidRow() {
  // A UUID whole, or what the phone rule left of one whose digits ran
  // together across its hyphens ("f935a[REDACTED_PHONE]-ac66-…"); each
  // ends where the text goes on with no letter or digit.
  const std::string body =
      R"(s?\b[ \t]*(?:[:=]|is|was)?[ \t]*[`'"]?)"
      R"(([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"
      R"(|(?:[0-9a-f]{1,12}-)*[0-9a-f]{0,12}\[REDACTED_PHONE\](?:[0-9a-f]|-[0-9a-f]|\[REDACTED_PHONE\])*))"
      R"((?:\b|$|[^0-9a-z_\[]))";
  const std::string uuid = "832d2129-a846-4b3e-9c41-2e1f6c0c7a55";
  // What follows the word: a plural's s, or the white space, sign, quote
  // or placeholder before the UUID; never a letter or digit, which "\b"
  // keeps out ("keyboard", "tokens2").
  const std::string follow = R"(s \t:='"`[)";
  std::vector<Alternative> alternatives;
  for (const std::string_view word : {"key", "token", "secret", "password", "credential"}) {
    std::vector<std::string> examples = {"heroku " + Str(word) + " " + uuid,
                                         Str(word) + "[REDACTED_PHONE]-ac66-8a7dbb6c98d4 ok"};
    for (const std::string_view after : {"s ", "\t", ": ", "=", "'", "\"", "`"}) {
      examples.push_back(Str(word) + Str(after) + uuid);
    }
    alternatives.push_back({Str(word), "", std::move(examples), {}, {}, follow});
  }
  alternatives.front().examples.push_back("the API keys: '" + uuid + "'");
  alternatives.front().examples.push_back("KEY is " + uuid);
  alternatives.front().examples.push_back("heroku key f935a[REDACTED_PHONE]-ac66-8a7dbb6c98d4 ok");
  return DeclaredRow("keyed-uuid", kKeyPlaceholder,
                     {.flags = "(?i)",
                      .head_case = HeadCase::kFolded,
                      .opening = R"(\b)",
                      .alternatives = std::move(alternatives),
                      .closing = body});
}

StageRow ValueStage(PatternRow row) {
  std::string name = "extended:" + row.name;
  return {std::move(name), Step::kReplaceValue, Counter::kRedactions, {std::move(row)}};
}

StageRow WholeStage(PatternRow row) {
  std::string name = "extended:" + row.name;
  return {std::move(name), Step::kReplace, Counter::kRedactions, {std::move(row)}};
}

}  // namespace

std::vector<StageRow> CredentialStages() {
  std::vector<StageRow> stages;
  // Whole blocks and hashes first, so that a value row never takes part of
  // one.
  stages.push_back(WholeStage(HashRow()));
  stages.push_back(ValueStage(KeyOutsidePemRow()));
  stages.push_back(ValueStage(PasswordCommandRow()));
  stages.push_back(ValueStage(UserPasswordCommandRow()));
  stages.push_back(ValueStage(SudoStdinRow()));
  stages.push_back(ValueStage(VaultLoginRow()));
  stages.push_back(ValueStage(PasswordNameRow()));
  stages.push_back(ValueStage(KeyNameRow()));
  stages.push_back(ValueStage(PasswordElementRow()));
  stages.push_back(ValueStage(EscapedJsonRow("escaped-json-password", kPasswordPlaceholder,
                                             {"password", "passwd", "pass", "pwd"})));
  stages.push_back(ValueStage(EscapedJsonRow("escaped-json-secret", kTokenPlaceholder,
                                             {"secret", "token", "api_key", "apikey"})));
  stages.push_back(ValueStage(
      DefineRow("define-password", kPasswordPlaceholder, "(?:PASSWORD|PASS|PWD)",
                {"define('DB_PASSWORD', 'S3cret');", "define( \"SMTP_PASS\", \"pw 1\" );"})));
  stages.push_back(ValueStage(
      DefineRow("define-key", kKeyPlaceholder, "(?:KEY|SALT|SECRET|TOKEN)",
                {"define( 'AUTH_KEY', 'x:Y@z 1' );", "define('NONCE_SALT', \"abc\");"})));
  stages.push_back(ValueStage(NetrcRow()));
  stages.push_back(ValueStage(PgpassRow()));
  stages.push_back(ValueStage(SaslPasswdRow()));
  stages.push_back(ValueStage(CookieJarRow()));
  stages.push_back(ValueStage(DecodedSecretRow()));
  stages.push_back(ValueStage(ColumnRow()));
  stages.push_back(ValueStage(StatedPasswordRow()));
  stages.push_back(ValueStage(KeyedUuidRow()));
  return stages;
}

}  // namespace tarn::clean
