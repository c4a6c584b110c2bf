// SPDX-License-Identifier: MIT
// The whole protocol-1 run over in-memory streams. The first byte chooses the
// protocol word, how the input stream hands out its bytes and which stream
// fails; the rest is the document. A failed run writes nothing (or, when a
// write fails, nothing after it); a successful one writes one report line
// and one packet that decodes, validates and encodes back to the same bytes.
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "adapter/adapter.h"
#include "check.h"
#include "clean/build.h"
#include "cleanstdio/run.h"
#include "packet/json.h"
#include "packet/packet.h"

namespace {

using tarn::Result;
using tarn::Status;
using tarn::fuzz::Require;
namespace adapter = tarn::adapter;
namespace packet = tarn::packet;

// A run injects at most one of these, and CheckFailure switches on it to choose what must hold.
// kNone does not promise success, because a malformed document still fails the run.
enum class Fault { kNone, kReadFails, kReportWriteFails, kPacketWriteFails, kWrongProtocol };

// What the first byte of the input chooses.
struct Setup {
  std::size_t chunk;  // most bytes one read hands out
  Fault fault;
  bool endless;  // after the document, white space that never ends
};

// One control value in 256 makes the input endless: it costs 4 MiB a run.
constexpr std::uint8_t kEndless = 0x1C;

// Bits 0 and 1 pick the chunk size and the top three bits the fault: 0xA2 gives index 2, reads of
// at most 7 bytes, and index 5, kReportWriteFails. kEndless has both fields zero, so endless input
// comes with 65536-byte chunks and no other fault.
Setup SetupFrom(std::uint8_t control) {
  static constexpr std::size_t kChunks[] = {1 << 16, 1, 7, 4096};
  // The index control >> 5 runs from 0 to 7, so the table needs exactly eight entries. Repeating
  // kNone leaves half of the control values without a stream fault.
  static constexpr Fault kFaults[] = {Fault::kNone,
                                      Fault::kNone,
                                      Fault::kNone,
                                      Fault::kNone,
                                      Fault::kReadFails,
                                      Fault::kReportWriteFails,
                                      Fault::kPacketWriteFails,
                                      Fault::kWrongProtocol};
  return Setup{kChunks[control & 3], kFaults[control >> 5], control == kEndless};
}

// Serves the document in pieces of at most setup.chunk bytes, then ends, fails or goes on with
// spaces. It counts calls and bytes so that CheckFailure can tell how far the run read.
class MemoryReader final : public adapter::Reader {
 public:
  MemoryReader(std::string_view data, const Setup& setup) : data_(data), setup_(setup) {}

  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    ++reads_;
    const std::size_t n = std::min(size, setup_.chunk);
    if (!data_.empty()) {
      // data_ shrinks from the front and always holds what is still to be delivered. Chunks of 7
      // hand out a 10-byte document as 7 and then 3.
      const std::size_t take = std::min(n, data_.size());
      std::memcpy(buffer, data_.data(), take);
      data_.remove_prefix(take);
      delivered_ += take;
      return take;
    }
    // The fault comes only once the document is used up, so a failing read follows real data that
    // the run must then discard.
    if (setup_.fault == Fault::kReadFails) return tarn::Failed(error_);
    if (!setup_.endless) return 0;
    std::memset(buffer, ' ', n);
    delivered_ += n;
    return n;
  }

  int reads() const { return reads_; }
  std::size_t delivered() const { return delivered_; }
  const tarn::Error& error() const { return error_; }

 private:
  std::string_view data_;
  // Held by reference, so the Setup must outlive the reader.
  const Setup& setup_;
  int reads_ = 0;
  std::size_t delivered_ = 0;
  // Made once per reader, so that CheckFailure can compare handles: Error is a shared pointer, and
  // == holds only for this very record, not for another with the same message.
  tarn::Error error_ = tarn::PlainError("read standard input: input/output error");
};

class MemoryWriter final : public adapter::Writer {
 public:
  explicit MemoryWriter(bool fails) : fails_(fails) {}

  Status Write(std::string_view data) override {
    // Counted before the failure is returned, so a refused write still shows in writes() while
    // written_ stays empty.
    ++writes_;
    if (fails_) return tarn::Failed(error_);
    written_ += data;
    return {};
  }

  int writes() const { return writes_; }
  const std::string& written() const { return written_; }
  const tarn::Error& error() const { return error_; }

 private:
  bool fails_;
  int writes_ = 0;
  std::string written_;
  tarn::Error error_ = tarn::PlainError("write standard output: broken pipe");
};

const RE2& ReportLinePattern() {
  static const RE2 pattern(
      R"(\{"redactions":(\d+),"omissions":(\d+),"lossyConversions":(\d+),"truncated":(true|false)\}\n)");
  return pattern;
}

void CheckPacketBytes(const std::string& bytes, bool truncated) {
  Require(bytes.size() <= packet::kMaxPacketBytes, "the packet fits in 56 KiB");
  packet::Packet decoded;
  Require(
      packet::DecodeClosed(bytes, static_cast<std::int64_t>(packet::kMaxPacketBytes), &decoded) &&
          packet::Validate(decoded),
      "the packet decodes and validates");
  // Encoding the decoded packet again must give the same bytes, so a different spacing or member
  // order that still decodes would be caught here.
  const Result<std::string> again = packet::Marshal(decoded);
  Require(again && *again == bytes, "the packet is in its canonical form");
  Require(decoded.Truncated == truncated, "the report line and the packet agree on truncation");
}

void CheckSuccess(const MemoryWriter& packet_stream, const MemoryWriter& report_stream) {
  Require(packet_stream.writes() == 1 && report_stream.writes() == 1,
          "a run writes each stream once");
  std::string truncated;
  // The three counts are matched but not captured; only the fourth group, the truncation flag, is
  // kept for comparison with the packet.
  Require(RE2::FullMatch(report_stream.written(), ReportLinePattern(), nullptr, nullptr, nullptr,
                         &truncated),
          "the report line has its shape");
  CheckPacketBytes(packet_stream.written(), truncated == "true");
}

// The write faults return early because a write was attempted and the closing check for zero
// writes cannot hold. Every other path reaches that check.
void CheckFailure(const tarn::Error& error, const Setup& setup, const MemoryReader& input,
                  const MemoryWriter& packet_stream, const MemoryWriter& report_stream) {
  const int status = adapter::ExitCode(error);
  Require(status >= 2 && status <= 6, "a failure exits with 2 to 6");
  switch (setup.fault) {
    case Fault::kReportWriteFails:
      // The fault shows only if the run got as far as writing. A document refused earlier leaves
      // the count at 0 and falls through to the check that nothing was written.
      if (report_stream.writes() > 0) {
        Require(error == report_stream.error(), "the report write's error is returned");
        Require(packet_stream.writes() == 0, "no packet after a failed report line");
        return;
      }
      break;
    case Fault::kPacketWriteFails:
      if (packet_stream.writes() > 0) {
        Require(error == packet_stream.error(), "the packet write's error is returned");
        // The report line goes out first, so by the time the packet write fails it has already
        // been delivered.
        Require(report_stream.writes() == 1, "the report line precedes the packet");
        return;
      }
      break;
    case Fault::kReadFails:
      Require(error == input.error(), "the read error is returned unchanged");
      break;
    case Fault::kWrongProtocol:
      // No read may have happened, and 3 is the status kExitStatuses gives unsupported_version.
      Require(input.reads() == 0 && status == 3, "a wrong protocol word is refused before reading");
      break;
    case Fault::kNone:
      break;
  }
  if (setup.endless) {
    // The whole input is read before it is parsed, so even a malformed document must end in this
    // error and not in a parse error.
    Require(error->Message() == "input exceeds 4194304 bytes", "endless input is too large");
    // 4194305 is the limit plus the one byte needed to tell an input of exactly 4194304 bytes from
    // a longer one.
    Require(input.delivered() <= 4194305, "reading stops at the limit and one byte");
  }
  Require(packet_stream.writes() == 0 && report_stream.writes() == 0,
          "a failed run writes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Setup setup = SetupFrom(data[0]);
  const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);

  // The streams are fresh for each input, so counts and error handles never carry over from one
  // run to the next.
  MemoryReader input(document, setup);
  MemoryWriter packet_stream(setup.fault == Fault::kPacketWriteFails);
  MemoryWriter report_stream(setup.fault == Fault::kReportWriteFails);
  // "01" has the same numeric value as "1", so this also checks that the word is compared as text.
  const std::string_view protocol = setup.fault == Fault::kWrongProtocol ? "01" : "1";
  // Both writers have the same type, so swapping the packet and report streams would still
  // compile.
  const Status ran =
      tarn::cleanstdio::Run(protocol, input, packet_stream, report_stream, tarn::clean::Options{});
  if (ran) {
    // Only this direction is required: a fault or endless input must fail the run, but a failure
    // without either is legitimate and goes to CheckFailure.
    Require(setup.fault == Fault::kNone && !setup.endless, "a faulty stream fails the run");
    CheckSuccess(packet_stream, report_stream);
  } else {
    CheckFailure(ran.error(), setup, input, packet_stream, report_stream);
  }
  return 0;
}
