// SPDX-License-Identifier: MIT
// cleanText: what makes one text fit to leave the machine. Every
// replacement or removal adds exactly 1 to one counter of the Report it is
// handed; cleaning never fails.
#ifndef TARN_CLEAN_CLEAN_TEXT_H_
#define TARN_CLEAN_CLEAN_TEXT_H_

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "clean/candidate.h"

namespace tarn::clean {

// Runs the standard pipeline (see pipeline.h) over text: line ends
// normalised and outer white space trimmed; agent-internal tag blocks
// removed; a system prompt or instruction file dropped whole; attachment
// markers rewritten; the caller's literal matcher (may be null) applied;
// private keys, secret lines, authorization credentials, vendor keys, JSON
// Web Tokens, e-mail addresses, opaque strings, phone numbers, unsafe URLs
// and local paths replaced; the result trimmed again. The result may be
// empty. Should the pipeline fail to prepare (see PreparePipeline), or a
// pattern the text needs fail to build (see Pipeline::Clean), the text
// comes out empty: nothing that could not be cleaned is ever kept.
std::string cleanText(std::string_view text, const RE2* literals, Report& report);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_CLEAN_TEXT_H_
