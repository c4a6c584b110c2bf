// SPDX-License-Identifier: MIT
// tarn: the library behind tarn-clean, for C++ hosts that would rather call
// it than spawn a process.
//
//   #include <tarn/tarn.h>
//
//   tarn::Result<tarn::clean::Candidate> candidate = tarn::clean::ParseCandidate(json);
//   tarn::clean::Report report;
//   tarn::Result<tarn::packet::Packet> packet =
//       tarn::clean::Build(*candidate, tarn::clean::Options{}, report);
//   tarn::Result<std::string> bytes = tarn::packet::Marshal(*packet);
//
// or the whole exchange of the command at once (tarn/exchange.h):
//
//   auto out = tarn::cleanstdio::RunOnBytes("1", json, tarn::clean::Options{});
//
// Every fallible call returns a Result holding its value or an Error whose
// Message() is the same text the command prints after "tarn: "; the texts
// are constants in tarn/messages.h, the adapter codes and exit statuses in
// tarn/adapter.h.
//
// Thread safety: every function may run on several threads at once. The
// compiled pattern tables are built once (by tarn::Prepare or the first
// Build) and only read afterwards; a Report, an Options and the streams
// handed to an exchange belong to one call at a time.
//
// ABI: the library is C++23 and passes standard-library types (std::string,
// std::vector, std::expected) across its interface, so a host must be built
// with the same compiler family and the same standard-library ABI settings
// as the library (for example no -D_GLIBCXX_DEBUG or
// -D_GLIBCXX_USE_CXX11_ABI=0 on one side only).
#ifndef TARN_TARN_H_
#define TARN_TARN_H_

#include "tarn/adapter.h"    // adapter Error, codes, ExitCode, Reader, Writer, ReadBounded
#include "tarn/build.h"      // Options, RuleSet, Build, Prepare
#include "tarn/candidate.h"  // Candidate, Origin, Item, Report, ParseCandidate, ReportLine
#include "tarn/error.h"      // Error, Result, Status
#include "tarn/exchange.h"   // Run, RunOnBytes, ErrorLine
#include "tarn/messages.h"   // every failure message
#include "tarn/packet.h"     // Packet, Item, Model, Validate, Marshal, SourceID, Clip
#include "tarn/version.h"    // TARN_VERSION_MAJOR, _MINOR, _PATCH, _STRING, Version()

#endif  // TARN_TARN_H_
