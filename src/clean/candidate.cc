// SPDX-License-Identifier: MIT
#include "clean/candidate.h"

#include <new>

#include "packet/json.h"

namespace tarn::clean {

Result<Candidate> ParseCandidate(std::string_view data) try {
  Candidate candidate;
  if (Status decoded = packet::DecodeClosed(data, kMaxCandidateBytes, &candidate); !decoded) {
    return Failed(decoded.error());
  }
  return candidate;
} catch (const std::bad_alloc&) {
  return Failed(OutOfMemory());
}

std::string ReportLine(const Report& report) {
  std::string line = packet::EncodeCanonical(report);
  line += '\n';
  return line;
}

}  // namespace tarn::clean
