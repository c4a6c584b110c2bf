// SPDX-License-Identifier: MIT
// Runs the built tarn-clean the way a host does: spawns it, feeds its
// standard input, reads both output streams and checks the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;   // the signal that ended it, if any
  bool timed_out = false;
};

enum class Input {
  kData,         // write the data, then close
  kNeverEnding,  // write the data forever until the reader goes away
  kSilent,       // a pipe that stays open and never delivers a byte
};

struct Spawn {
  std::vector<std::string> args;
  std::string input;
  Input mode = Input::kData;
  bool close_stdout_reader = false;  // the host has gone away from stdout
  bool close_stderr = false;         // started with no standard error at all
  bool stdin_directory = false;      // standard input that fails on read
};

Outcome RunTarn(const Spawn& spawn) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a host would start it
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (spawn.close_stderr) close(2);
    if (spawn.stdin_directory) dup2(open("/", O_RDONLY | O_DIRECTORY), 0);
    std::vector<char*> argv;
    std::string binary = TARN_CLEAN_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> args = spawn.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawn.close_stdout_reader) {
    close(out[0]);
    out[0] = -1;
  }
  // The test process must survive the child closing its stdin early.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  Outcome outcome;
  std::size_t written = 0;
  int in_fd = in[1];
  if (spawn.mode == Input::kData && spawn.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const std::string chunk(65536, ' ');
  while (out[0] != -1 || err[0] != -1) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0},
                     {err[0], POLLIN, 0},
                     {spawn.mode == Input::kSilent ? -1 : in_fd, POLLOUT, 0}};
    if (poll(fds, 3, 100) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const std::string_view rest = spawn.mode == Input::kNeverEnding
                                        ? std::string_view(chunk)
                                        : std::string_view(spawn.input).substr(written);
      const ssize_t n = write(in_fd, rest.data(), rest.size());
      if (n > 0 && spawn.mode == Input::kData) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) {
        close(in_fd);
        in_fd = -1;
      } else if (spawn.mode == Input::kData && written == spawn.input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
  return outcome;
}

const std::vector<std::string> kClean = {"clean", "--protocol", "1"};

constexpr std::string_view kCandidate = R"({
  "source": "agent",
  "origin": {"adapter": "a", "sourceHome": "b", "nativeSession": "c"},
  "title": "Build fails",
  "updatedAt": "2024-05-01T10:00:00Z",
  "completed": true,
  "completeness": "complete",
  "items": [
    {"type": "userMessage", "text": "Why <main>? mail me at dev@example.com", "speakerId": "u-42"},
    {"type": "agentMessage", "text": "A missing include.\r\nFixed."}
  ]
})";

TEST(TarnCleanCommandTest, ArgumentTable) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::string usage = "usage: tarn-clean clean --protocol 1\n";
  const std::string protocol = "tarn: use clean --protocol 1\n";
  const Case cases[] = {
      {{"--version"}, "0.1.0\n", "", 0},
      {{}, "", usage, 2},
      {{"--help"}, "", usage, 2},
      {{"-version"}, "", usage, 2},
      {{"--version", "x"}, "", usage, 2},
      {{"clean"}, "", usage, 2},
      {{"clean", "--protocol"}, "", usage, 2},
      {{"clean", "--protocol=1"}, "", usage, 2},
      {{"clean", "--protocol", "1", "x"}, "", usage, 2},
      {{"CLEAN", "--protocol", "1"}, "", usage, 2},
      {{"clean", "-protocol", "1"}, "", usage, 2},
      {{"clean", "--protocol", "2"}, "", protocol, 3},
      {{"clean", "--protocol", "01"}, "", protocol, 3},
      {{"clean", "--protocol", " 1"}, "", protocol, 3},
      {{"clean", "--protocol", ""}, "", protocol, 3},
      // The one optional pair, --rules and a rule set, after the protocol.
      {{"clean", "--protocol", "1", "--rules"}, "", usage, 2},
      {{"clean", "--protocol", "1", "--rules", "bogus"}, "", usage, 2},
      {{"clean", "--protocol", "1", "--rules", "Extended"}, "", usage, 2},
      {{"clean", "--protocol", "1", "--rules", ""}, "", usage, 2},
      {{"clean", "--protocol", "1", "--rules=extended"}, "", usage, 2},
      {{"clean", "--protocol", "1", "--protocol", "1"}, "", usage, 2},
      {{"clean", "--rules", "extended", "--protocol", "1"}, "", usage, 2},
      {{"clean", "--protocol", "1", "--rules", "extended", "x"}, "", usage, 2},
      {{"clean", "--protocol", "1", "--rules", "extended", "--rules", "standard"}, "", usage, 2},
      {{"clean", "--protocol", "2", "--rules", "extended"}, "", protocol, 3},
      {{"clean", "--protocol", "2", "--rules", "standard"}, "", protocol, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Standard input never delivers: a run that tried to read it would hang.
    const Outcome o = RunTarn({.args = c.args, .input = "", .mode = Input::kSilent});
    ASSERT_FALSE(o.timed_out);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
  }
}

TEST(TarnCleanCommandTest, SuccessWritesReportLineThenPacket) {
  const Outcome o =
      RunTarn({.args = kClean, .input = std::string(kCandidate), .mode = Input::kData});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err,
            "{\"redactions\":1,\"omissions\":0,\"lossyConversions\":0,\"truncated\":false}\n");
  EXPECT_EQ(o.out, R"({"version":2,"tarnId":"cab4d7dada13016470ee50abd89dc746","source":"agent",)"
                   R"("title":"Build fails","updatedAt":"2024-05-01T10:00:00Z","completed":true,)"
                   R"("items":[{"type":"userMessage","text":"Why \u003cmain\u003e? mail me at )"
                   R"([REDACTED_EMAIL]","speaker":"p1"},{"type":"agentMessage",)"
                   R"("text":"A missing include.\nFixed."}]})");
}

// --rules standard is the run without the flag, byte for byte; --rules
// extended removes more.
TEST(TarnCleanCommandTest, RulesChooseTheCatalogue) {
  std::string candidate(kCandidate);
  const std::string key = "hf_abcdefghijklmnopqrstuvwxyzABCDEFGH";
  candidate.replace(candidate.find("A missing include."), 18, "Rotated " + key + ".");
  const Outcome plain = RunTarn({.args = kClean, .input = candidate, .mode = Input::kData});
  std::vector<std::string> args = kClean;
  args.insert(args.end(), {"--rules", "standard"});
  const Outcome standard = RunTarn({.args = args, .input = candidate, .mode = Input::kData});
  args.back() = "extended";
  const Outcome extended = RunTarn({.args = args, .input = candidate, .mode = Input::kData});

  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(standard.status, 0);
  EXPECT_EQ(standard.out, plain.out);
  EXPECT_EQ(standard.err, plain.err);
  EXPECT_NE(plain.out.find(key), std::string::npos);

  EXPECT_EQ(extended.status, 0);
  EXPECT_EQ(extended.out.find(key), std::string::npos);
  EXPECT_NE(extended.out.find("Rotated [REDACTED_KEY]."), std::string::npos);
  EXPECT_EQ(extended.err,
            "{\"redactions\":2,\"omissions\":0,\"lossyConversions\":0,\"truncated\":false}\n");
}

TEST(TarnCleanCommandTest, FailuresWriteOneErrorLineAndNothingElse) {
  struct Case {
    std::string name;
    std::string input;
    std::string err;
  };
  std::string bad_completeness(kCandidate);
  bad_completeness.replace(bad_completeness.find("\"complete\""), 10, "\"done\"");
  std::string exact(4194304, ' ');
  exact.replace(0, 1, "{");
  exact.back() = '}';
  const Case cases[] = {
      {"empty", "", "tarn: missing or invalid JSON value\n"},
      {"not an object", "[1]", "tarn: expected JSON object\n"},
      {"trailing data", std::string(kCandidate) + "x", "tarn: unexpected trailing JSON data\n"},
      {"build error", bad_completeness, "tarn: invalid completeness\n"},
      // Exactly at the limit reaches the decoder; one byte more never does.
      {"exactly the limit", exact, "tarn: missing required JSON member\n"},
      {"one byte over", exact + " ", "tarn: input exceeds 4194304 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunTarn({.args = kClean, .input = c.input, .mode = Input::kData});
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, 2);
  }
}

TEST(TarnCleanCommandTest, EndlessInputStopsAtTheLimit) {
  const Outcome o = RunTarn({.args = kClean, .input = "x", .mode = Input::kNeverEnding});
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "tarn: input exceeds 4194304 bytes\n");
  EXPECT_EQ(o.status, 2);
}

TEST(TarnCleanCommandTest, ClosedStdoutIsAWriteErrorNotASignal) {
  const Outcome o = RunTarn({.args = kClean,
                             .input = std::string(kCandidate),
                             .mode = Input::kData,
                             .close_stdout_reader = true});
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "{\"redactions\":1,\"omissions\":0,\"lossyConversions\":0,\"truncated\":false}\n"
            "tarn: write standard output: broken pipe\n");
}

TEST(TarnCleanCommandTest, FailingStreamsGiveStatusTwoAndNoPartialOutput) {
  // A read error discards whatever was read and names the stream.
  const Outcome unreadable =
      RunTarn({.args = kClean, .input = "", .mode = Input::kData, .stdin_directory = true});
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err, "tarn: read standard input: is a directory\n");
  EXPECT_EQ(unreadable.status, 2);

  // Without standard error the report line cannot be written, so the packet
  // is kept back too.
  const Outcome no_stderr = RunTarn({.args = kClean,
                                     .input = std::string(kCandidate),
                                     .mode = Input::kData,
                                     .close_stderr = true});
  EXPECT_EQ(no_stderr.signal, 0);
  EXPECT_EQ(no_stderr.out, "");
  EXPECT_EQ(no_stderr.status, 2);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

const std::set<std::string> kDecoderErrorLines = {
    "tarn: JSON exceeds its size limit or contains invalid Unicode\n",
    "tarn: missing or invalid JSON value\n",
    "tarn: expected JSON object\n",
    "tarn: invalid JSON member\n",
    "tarn: unknown or duplicate JSON member\n",
    "tarn: missing required JSON member\n",
    "tarn: invalid JSON object\n",
    "tarn: expected JSON array\n",
    "tarn: invalid JSON array\n",
    "tarn: expected JSON string\n",
    "tarn: expected JSON boolean\n",
    "tarn: unexpected trailing JSON data\n",
};

// The public JSON conformance suite, through the command as a host runs it.
class TarnCleanConformanceTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(TARN_SOURCE_DIR) / "testdata/json-test-suite/test_parsing";
    ASSERT_TRUE(std::filesystem::exists(dir_)) << "conformance suite not found at " << dir_;
  }
  std::vector<std::filesystem::path> Files(std::string_view prefix) const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
    }
    return files;
  }
  std::filesystem::path dir_;
};

TEST_F(TarnCleanConformanceTest, NoSuiteDocumentIsACandidate) {
  for (const auto& path : Files("")) {
    SCOPED_TRACE(path.filename().string());
    const Outcome o = RunTarn({.args = kClean, .input = ReadFile(path), .mode = Input::kData});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(kDecoderErrorLines.contains(o.err)) << o.err;
  }
}

TEST_F(TarnCleanConformanceTest, SuiteStringsAsTitles) {
  std::string candidate(kCandidate);
  const std::string title = "\"Build fails\"";
  const std::size_t at = candidate.find(title);
  int accepted = 0;
  for (const std::string_view prefix : {"y_string_", "n_string_"}) {
    for (const auto& path : Files(prefix)) {
      SCOPED_TRACE(path.filename().string());
      // The value inside the file's one-element array, as the raw JSON text.
      std::string value = ReadFile(path);
      while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
      if (value.size() >= 2 && value.front() == '[' && value.back() == ']') {
        value = value.substr(1, value.size() - 2);
      }
      std::string input = candidate;
      input.replace(at, title.size(), value);
      const Outcome o = RunTarn({.args = kClean, .input = input, .mode = Input::kData});
      if (prefix == "y_string_") {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(o.err.starts_with("{\"redactions\":")) << o.err;
        ++accepted;
      } else {
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_TRUE(kDecoderErrorLines.contains(o.err)) << o.err;
      }
    }
  }
  EXPECT_GT(accepted, 20);
}

}  // namespace
