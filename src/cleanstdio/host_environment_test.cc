// SPDX-License-Identifier: MIT
// The command as hosts really start it: under resource limits, with
// non-blocking pipes, and watched for what it asks of its environment. Each
// run ends with the whole packet and status 0 or with one error line and
// its status; standard output never holds part of a packet that the
// command could have delivered.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tarn::cleanstdio {
namespace {

namespace fs = std::filesystem;
using std::chrono_literals::operator""ms;

const std::vector<std::string> kClean = {"clean", "--protocol", "1"};

constexpr std::string_view kOutOfMemoryLine = "tarn: out of memory\n";

// A candidate of `items` user items, each `text_bytes` bytes of plain
// words: nothing in it is private, and a packet keeps the newest items.
std::string CandidateJson(std::size_t items, std::size_t text_bytes) {
  std::string text(text_bytes, 'a');
  for (std::size_t i = 7; i + 1 < text_bytes; i += 8) text[i] = ' ';
  std::string json =
      R"({"source":"agent","origin":{"adapter":"cli","sourceHome":"/home/dev",)"
      R"("nativeSession":"s-1"},"title":"Build fails","updatedAt":"2024-05-01T10:00:00Z",)"
      R"("completed":true,"completeness":"complete","items":[)";
  for (std::size_t i = 0; i < items; ++i) {
    if (i > 0) json += ',';
    json += R"({"type":"userMessage","speakerId":"dev","text":")" + text + R"("})";
  }
  return json + "]}";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, std::string_view data) {
  std::ofstream(path, std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A scratch folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tarn-host-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { fs::remove_all(path_); }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

int OpenForReading(const fs::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int OpenForWriting(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

struct Limit {
  int resource;
  rlim_t bytes;
};

// What the child gets as its standard streams; every descriptor the test
// makes is close-on-exec, so the child holds no other end of a pipe.
struct Streams {
  int in;
  int out;
  int err;
};

// Starts the command as a host does: SIGPIPE and SIGXFSZ at their default,
// the given streams and resource limits, optionally stopped for a tracer.
pid_t Spawn(const std::vector<std::string>& args, Streams streams,
            const std::vector<Limit>& limits = {}, bool traced = false) {
  std::vector<std::string> argv_storage = {TARN_CLEAN_BINARY};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  ::dup2(streams.in, STDIN_FILENO);
  ::dup2(streams.out, STDOUT_FILENO);
  ::dup2(streams.err, STDERR_FILENO);
  for (const Limit& limit : limits) {
    const rlimit value{limit.bytes, limit.bytes};
    if (::setrlimit(limit.resource, &value) != 0) ::_exit(126);
  }
  if (traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when a signal ended the process
  int signal = 0;
};

void Reap(pid_t pid, Outcome& outcome) {
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
}

// One run whose standard streams are files.
class FileRun {
 public:
  FileRun(const ScratchDir& dir, std::string_view name, const fs::path& input,
          const std::vector<Limit>& limits = {}, const std::vector<std::string>& args = kClean)
      : out_(dir / (std::string(name) + ".out")), err_(dir / (std::string(name) + ".err")) {
    const int in = OpenForReading(input), out = OpenForWriting(out_), err = OpenForWriting(err_);
    pid_ = Spawn(args, {in, out, err}, limits);
    for (int fd : {in, out, err}) ::close(fd);
  }

  Outcome Finish() const {
    Outcome outcome;
    Reap(pid_, outcome);
    outcome.out = ReadFile(out_);
    outcome.err = ReadFile(err_);
    return outcome;
  }

 private:
  fs::path out_, err_;
  pid_t pid_;
};

Outcome RunWithFiles(const ScratchDir& dir, const fs::path& input,
                     const std::vector<Limit>& limits = {}) {
  return FileRun(dir, "run", input, limits).Finish();
}

// A file-size limit on the packet's file cuts the one write of the packet
// short: what the kernel took is all that is there, and the command says
// so with the write error line and status 2 instead of dying by SIGXFSZ.
// With no room at all for the report line, nothing is written anywhere.
TEST(HostEnvironmentTest, FileSizeLimitIsAWriteError) {
  const ScratchDir dir;
  WriteFile(dir / "candidate.json", CandidateJson(20, 1000));
  const Outcome whole = RunWithFiles(dir, dir / "candidate.json");
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.out.size(), 4096u);

  const Outcome cut = RunWithFiles(dir, dir / "candidate.json", {{RLIMIT_FSIZE, 4096}});
  EXPECT_EQ(cut.signal, 0);
  EXPECT_EQ(cut.status, 2);
  EXPECT_EQ(cut.out, whole.out.substr(0, 4096));
  EXPECT_EQ(cut.err, whole.err + "tarn: write standard output: file too large\n");

  const Outcome none = RunWithFiles(dir, dir / "candidate.json", {{RLIMIT_FSIZE, 0}});
  EXPECT_EQ(none.signal, 0);
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
}

// Address space and data limits between what the program needs to start and
// what the run needs: the run ends with the whole packet, or with exactly
// "tarn: out of memory", status 2 and nothing on standard output, wherever
// the memory ran out (building the patterns, reading, decoding, cleaning,
// building, encoding).
class MemoryLimitTest : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
#ifdef TARN_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space and cannot run "
                    "under an address space or data limit";
#endif
  }

  // The smallest limit, to 16 KiB, under which the program starts at all:
  // below it the C library's own start-up fails before main.
  static rlim_t StartUpNeed(const ScratchDir& dir, int resource) {
    WriteFile(dir / "empty", "");
    rlim_t fails = 0, starts = rlim_t{256} << 20;
    while (starts - fails > (16 << 10)) {
      const rlim_t middle = fails + (starts - fails) / 2;
      const Outcome o =
          FileRun(dir, "version", dir / "empty", {{resource, middle}}, {"--version"}).Finish();
      (o.status == 0 && o.out == "0.1.0\n" ? starts : fails) = middle;
    }
    return starts;
  }

  // Runs the candidate under each limit from `from` in steps of `step` up to
  // and including `to`, all at once; each outcome is the unlimited run's or
  // running out of memory. Returns how many there were of each.
  static std::pair<int, int> ExpectWholeOrOutOfMemory(const ScratchDir& dir, int resource,
                                                      const fs::path& input, rlim_t from,
                                                      rlim_t step, rlim_t to) {
    const Outcome whole = RunWithFiles(dir, input);
    EXPECT_EQ(whole.status, 0) << whole.err;
    std::vector<rlim_t> limits;
    std::vector<FileRun> runs;
    for (rlim_t limit = from; limit <= to; limit += step) {
      limits.push_back(limit);
      runs.emplace_back(dir, "limited" + std::to_string(runs.size()), input,
                        std::vector<Limit>{{resource, limit}});
    }
    int succeeded = 0, ran_out = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Outcome o = runs[i].Finish();
      SCOPED_TRACE("limit " + std::to_string(limits[i] >> 10) + " KiB");
      if (o.status == 0) {
        ++succeeded;
        EXPECT_EQ(o.out, whole.out);
        EXPECT_EQ(o.err, whole.err);
      } else {
        ++ran_out;
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, kOutOfMemoryLine);
      }
    }
    return {succeeded, ran_out};
  }
};

TEST_P(MemoryLimitTest, LargeCandidate) {
  const ScratchDir dir;
  const int resource = GetParam();
  WriteFile(dir / "candidate.json", CandidateJson(1900, 2000));  // 3.9 MB
  const rlim_t need = StartUpNeed(dir, resource);
  const auto [succeeded, ran_out] = ExpectWholeOrOutOfMemory(dir, resource, dir / "candidate.json",
                                                             need, 3 << 19, need + (18 << 20));
  EXPECT_GT(ran_out, 0);
  EXPECT_GT(succeeded, 0);
}

// Finer steps where the patterns are built and a small candidate is run.
TEST_P(MemoryLimitTest, SmallCandidate) {
  const ScratchDir dir;
  const int resource = GetParam();
  WriteFile(dir / "candidate.json", CandidateJson(3, 100));
  const rlim_t need = StartUpNeed(dir, resource);
  const auto [succeeded, ran_out] = ExpectWholeOrOutOfMemory(dir, resource, dir / "candidate.json",
                                                             need, 96 << 10, need + (3 << 20));
  EXPECT_GT(ran_out, 0);
  EXPECT_GT(succeeded, 0);
}

INSTANTIATE_TEST_SUITE_P(AddressSpaceAndData, MemoryLimitTest,
                         testing::Values(RLIMIT_AS, RLIMIT_DATA),
                         [](const testing::TestParamInfo<int>& resource) {
                           return resource.param == RLIMIT_AS ? "AddressSpace" : "Data";
                         });

// Reads until the end of fd, a piece at a time with a pause before each, as
// a slow host does.
std::string ReadSlowly(int fd, std::size_t piece) {
  std::string data;
  std::string buffer(piece, '\0');
  while (true) {
    std::this_thread::sleep_for(2ms);
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) data.append(buffer, 0, static_cast<std::size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR)) return data;
  }
}

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : ends) {
      if (fd >= 0) ::close(fd);
    }
  }
  void Close(int end) {
    ::close(ends[end]);
    ends[end] = -1;
  }
  int ends[2] = {-1, -1};  // read end, write end
};

// An event-loop host hands over standard input set to non-blocking and
// writes the candidate later, in pieces: the command waits for it.
TEST(HostEnvironmentTest, NonBlockingInputWaitsForTheHost) {
  const ScratchDir dir;
  const std::string candidate = CandidateJson(20, 1000);
  WriteFile(dir / "candidate.json", candidate);
  const Outcome whole = RunWithFiles(dir, dir / "candidate.json");

  Pipe input;
  ASSERT_EQ(::fcntl(input.ends[0], F_SETFL, O_NONBLOCK), 0);
  const int out = OpenForWriting(dir / "out"), err = OpenForWriting(dir / "err");
  const pid_t pid = Spawn(kClean, {input.ends[0], out, err});
  ::close(out);
  ::close(err);
  input.Close(0);
  std::this_thread::sleep_for(100ms);
  const std::size_t third = candidate.size() / 3;
  for (std::size_t at = 0; at < candidate.size(); at += third) {
    const std::string_view piece = std::string_view(candidate).substr(at, third);
    ASSERT_EQ(::write(input.ends[1], piece.data(), piece.size()),
              static_cast<ssize_t>(piece.size()));
    std::this_thread::sleep_for(20ms);
  }
  input.Close(1);

  Outcome o;
  Reap(pid, o);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(ReadFile(dir / "out"), whole.out);
  EXPECT_EQ(ReadFile(dir / "err"), whole.err);
}

// Standard output and standard error are non-blocking pipes of one page
// that the host reads late and slowly, and standard error is full when the
// command starts: both writes wait and deliver everything. A host that goes
// away mid-packet is still a write error.
TEST(HostEnvironmentTest, NonBlockingOutputWaitsForASlowReader) {
  const ScratchDir dir;
  WriteFile(dir / "candidate.json", CandidateJson(20, 1000));
  const Outcome whole = RunWithFiles(dir, dir / "candidate.json");
  ASSERT_GT(whole.out.size(), 4096u);

  Pipe packet, report;
  for (Pipe* pipe : {&packet, &report}) {
    ASSERT_EQ(::fcntl(pipe->ends[1], F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::fcntl(pipe->ends[1], F_SETPIPE_SZ, 4096), 4096);
  }
  std::string filler;
  for (char c = 'a'; ::write(report.ends[1], &c, 1) == 1; c = c == 'z' ? 'a' : c + 1) filler += c;

  const int in = OpenForReading(dir / "candidate.json");
  const pid_t pid = Spawn(kClean, {in, packet.ends[1], report.ends[1]});
  ::close(in);
  packet.Close(1);
  report.Close(1);
  std::this_thread::sleep_for(100ms);
  std::string report_read;
  std::thread report_reader([&] { report_read = ReadSlowly(report.ends[0], 64); });
  const std::string packet_read = ReadSlowly(packet.ends[0], 512);
  report_reader.join();

  Outcome o;
  Reap(pid, o);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(packet_read, whole.out);
  EXPECT_EQ(report_read, filler + whole.err);
}

TEST(HostEnvironmentTest, NonBlockingOutputReaderThatGoesAway) {
  const ScratchDir dir;
  WriteFile(dir / "candidate.json", CandidateJson(20, 1000));
  const Outcome whole = RunWithFiles(dir, dir / "candidate.json");

  Pipe packet;
  ASSERT_EQ(::fcntl(packet.ends[1], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(::fcntl(packet.ends[1], F_SETPIPE_SZ, 4096), 4096);
  const int in = OpenForReading(dir / "candidate.json"), err = OpenForWriting(dir / "err");
  const pid_t pid = Spawn(kClean, {in, packet.ends[1], err});
  ::close(in);
  ::close(err);
  packet.Close(1);
  std::this_thread::sleep_for(100ms);
  char head[1000];
  ASSERT_GT(::read(packet.ends[0], head, sizeof head), 0);
  packet.Close(0);

  Outcome o;
  Reap(pid, o);
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(ReadFile(dir / "err"), whole.err + "tarn: write standard output: broken pipe\n");
}

// The functions of an executable, from its symbol table.
struct Function {
  std::string name;
  std::uint64_t start;
  std::uint64_t size;
};

struct Executable {
  bool linked_statically = false;  // a fixed-address program with no interpreter
  std::vector<Function> functions;
};

Executable ReadExecutable(const fs::path& path) {
  const std::string image = ReadFile(path);
  Executable executable;
  if (image.size() < sizeof(Elf64_Ehdr)) return executable;
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  bool interpreter = false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    interpreter = interpreter || segment.p_type == PT_INTERP;
  }
  executable.linked_statically = header.e_type == ET_EXEC && !interpreter;
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section, strings;
    std::memcpy(&section, image.data() + header.e_shoff + i * sizeof section, sizeof section);
    if (section.sh_type != SHT_SYMTAB) continue;
    std::memcpy(&strings, image.data() + header.e_shoff + section.sh_link * sizeof strings,
                sizeof strings);
    for (std::size_t k = 0; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, image.data() + section.sh_offset + k * sizeof symbol, sizeof symbol);
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0) continue;
      executable.functions.push_back(
          {image.data() + strings.sh_offset + symbol.st_name, symbol.st_value, symbol.st_size});
    }
  }
  return executable;
}

std::string FunctionAt(const Executable& executable, std::uint64_t address) {
  for (const Function& f : executable.functions) {
    if (address >= f.start && address < f.start + f.size) return f.name;
  }
  return "?";
}

std::string ReadTracedString(pid_t pid, std::uint64_t address) {
  std::string text;
  for (; text.size() < 256; address += sizeof(long)) {
    const long word = ::ptrace(PTRACE_PEEKDATA, pid, address, nullptr);
    for (std::size_t i = 0; i < sizeof word; ++i) {
      const char c = static_cast<char>(word >> (8 * i));
      if (c == '\0') return text;
      text += c;
    }
  }
  return text;
}

// What a traced run asked for: every lookup of an environment variable, by
// name and calling function, and every system call by number.
struct Trace {
  std::vector<std::pair<std::string, std::string>> lookups;  // name, caller
  std::set<long> system_calls;
  Outcome outcome;
};

// Runs the statically linked command under ptrace: a breakpoint on the C
// library's getenv and secure_getenv catches every lookup from the first
// instruction on (constructors included), and system-call stops list the
// system calls.
Trace TraceRun(const Executable& executable, const fs::path& input, const ScratchDir& dir) {
  Trace trace;
  std::map<std::uint64_t, long> breakpoints;  // address, original word
  const int in = OpenForReading(input), out = OpenForWriting(dir / "traced.out"),
            err = OpenForWriting(dir / "traced.err");
  const pid_t pid = Spawn(kClean, {in, out, err}, {}, /*traced=*/true);
  for (int fd : {in, out, err}) ::close(fd);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);  // stopped at the start of the new program
  if (!WIFSTOPPED(wstatus)) {
    ADD_FAILURE() << "the command could not be traced";
    return trace;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  for (const Function& f : executable.functions) {
    if (f.name != "getenv" && f.name != "secure_getenv" && f.name != "__libc_secure_getenv") {
      continue;
    }
    if (breakpoints.contains(f.start)) continue;
    const long word = ::ptrace(PTRACE_PEEKTEXT, pid, f.start, nullptr);
    breakpoints[f.start] = word;
    ::ptrace(PTRACE_POKETEXT, pid, f.start, (word & ~0xFFL) | 0xCC);  // int3
  }
  EXPECT_FALSE(breakpoints.empty()) << "no getenv in the command's symbol table";

  bool in_system_call = false;
  int pending_signal = 0;
  while (true) {
    ::ptrace(PTRACE_SYSCALL, pid, nullptr, pending_signal);
    pending_signal = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus) || WIFSIGNALED(wstatus)) break;
    user_regs_struct registers;
    ::ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (WSTOPSIG(wstatus) == (SIGTRAP | 0x80)) {
      in_system_call = !in_system_call;
      if (in_system_call) trace.system_calls.insert(static_cast<long>(registers.orig_rax));
      continue;
    }
    const auto hit = breakpoints.find(registers.rip - 1);
    if (WSTOPSIG(wstatus) != SIGTRAP || hit == breakpoints.end()) {
      pending_signal = WSTOPSIG(wstatus);
      continue;
    }
    // At the function's first instruction the return address is on top of
    // the stack and the name is the first argument.
    const auto caller =
        static_cast<std::uint64_t>(::ptrace(PTRACE_PEEKDATA, pid, registers.rsp, nullptr));
    trace.lookups.emplace_back(ReadTracedString(pid, registers.rdi),
                               FunctionAt(executable, caller));
    // Step over the original instruction, then put the breakpoint back.
    ::ptrace(PTRACE_POKETEXT, pid, hit->first, hit->second);
    registers.rip = hit->first;
    ::ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
    ::ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr);
    ::waitpid(pid, &wstatus, 0);
    ::ptrace(PTRACE_POKETEXT, pid, hit->first, (hit->second & ~0xFFL) | 0xCC);
  }
  if (WIFEXITED(wstatus)) trace.outcome.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) trace.outcome.signal = WTERMSIG(wstatus);
  trace.outcome.out = ReadFile(dir / "traced.out");
  trace.outcome.err = ReadFile(dir / "traced.err");
  return trace;
}

// The program reads no environment variable and opens no file. The one
// lookup allowed is the C library's start-up for static programs
// (_dl_non_dynamic_init, which asks for LD_LIBRARY_PATH and the other
// loader settings for dlopen, never used here); nothing of the program or
// its libraries asks, before main or after.
TEST(HostEnvironmentTest, ReadsNoEnvironmentAndOpensNoFile) {
  const Executable executable = ReadExecutable(TARN_CLEAN_BINARY);
  if (!executable.linked_statically) {
    GTEST_SKIP() << "the command is linked dynamically here (the sanitizer build): its getenv "
                    "lives in a shared C library and the loader opens files by design";
  }
  const ScratchDir dir;
  WriteFile(dir / "candidate.json", CandidateJson(3, 100));
  const Outcome whole = RunWithFiles(dir, dir / "candidate.json");

  const Trace trace = TraceRun(executable, dir / "candidate.json", dir);
  EXPECT_EQ(trace.outcome.status, 0);
  EXPECT_EQ(trace.outcome.out, whole.out);
  EXPECT_EQ(trace.outcome.err, whole.err);
  for (const auto& [name, caller] : trace.lookups) {
    EXPECT_EQ(caller, "_dl_non_dynamic_init") << "getenv(\"" << name << "\") from " << caller;
  }
  for (const long opening : {SYS_open, SYS_openat, SYS_openat2, SYS_creat, SYS_open_by_handle_at}) {
    EXPECT_FALSE(trace.system_calls.contains(opening)) << "system call " << opening;
  }
  EXPECT_TRUE(trace.system_calls.contains(SYS_read));
  EXPECT_TRUE(trace.system_calls.contains(SYS_write));
}

}  // namespace
}  // namespace tarn::cleanstdio
