// SPDX-License-Identifier: MIT
// Secret-line redaction: a line that assigns or passes a credential becomes
// one placeholder line, together with the value block it opens.
#ifndef TARN_CLEAN_SECRET_LINES_H_
#define TARN_CLEAN_SECRET_LINES_H_

#include <string>
#include <string_view>
#include <vector>

#include "clean/candidate.h"
#include "clean/pipeline.h"
#include "clean/searcher.h"

namespace tarn::clean {

// Replaces each line that assigns or passes a credential, and the value
// block it opens, by one "[REDACTED_SECRET_LINE]" line, with the standard
// pipeline's patterns. text has line feeds as its only line ends.
std::string redactLines(std::string_view text, Report& report);

// redactLines with the patterns of a secret-lines stage (the assignment
// pattern, then the option pattern), writing its result into out
// (replacing what out held) and returning whether any line was redacted,
// that is, whether out differs from text; out is left alone when none was.
// Lets the pipeline reuse its buffers. With a guided searcher only the
// lines that hold a witness are judged; each replacement is added to
// *edits when edits is given.
bool redactLinesInto(const CompiledStage& stage, std::string_view text, const Searcher& searcher,
                     Report& report, std::string& out, std::vector<Edit>* edits = nullptr);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_SECRET_LINES_H_
