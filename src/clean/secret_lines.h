// SPDX-License-Identifier: MIT
// Secret-line redaction: a line that assigns or passes a credential becomes
// one placeholder line, together with the value block it opens.
#ifndef TARN_CLEAN_SECRET_LINES_H_
#define TARN_CLEAN_SECRET_LINES_H_

#include <string>
#include <string_view>

#include "clean/candidate.h"
#include "clean/pipeline.h"

namespace tarn::clean {

// Replaces each line that assigns or passes a credential, and the value
// block it opens, by one "[REDACTED_SECRET_LINE]" line, with the standard
// pipeline's patterns. text has line feeds as its only line ends.
std::string redactLines(std::string_view text, Report& report);

// redactLines with the given pipeline's patterns, writing its result into
// out (replacing what out held) and returning whether any line was
// redacted, that is, whether out differs from text. Lets the pipeline reuse
// its buffers.
bool redactLinesInto(const Pipeline& pipeline, std::string_view text, Report& report,
                     std::string& out);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_SECRET_LINES_H_
