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
  std::string line = "{\"redactions\":" + std::to_string(report.Redactions);
  line += ",\"omissions\":" + std::to_string(report.Omissions);
  line += ",\"lossyConversions\":" + std::to_string(report.LossyConversions);
  line += report.Truncated ? ",\"truncated\":true}\n" : ",\"truncated\":false}\n";
  return line;
}

}  // namespace tarn::clean
