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
// Every fallible call returns a Result holding its value or an Error whose
// Message() is the same text the command prints after "tarn: ". Link with
// -ltarn -lre2 -lsodium, or use find_package(tarn) and the tarn::tarn target.
#ifndef TARN_TARN_H_
#define TARN_TARN_H_

#include "clean/candidate.h"  // Candidate, Origin, Item, Report, ParseCandidate, ReportLine
#include "clean/clean.h"      // Options, Build
#include "common/error.h"     // Error, Result, Status
#include "packet/packet.h"    // Packet, Item, Model, Marshal, SourceID, Clip

#endif  // TARN_TARN_H_
