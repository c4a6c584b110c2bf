// The text-cleaning pipeline: what makes one text fit to leave the machine.
// Every replacement or removal adds exactly 1 to one counter of the Report
// it is handed; cleaning never fails.
#ifndef TARN_CLEAN_TEXT_H_
#define TARN_CLEAN_TEXT_H_

#include <re2/re2.h>

#include <string>
#include <string_view>

#include "clean/candidate.h"
#include "clean/url.h"

namespace tarn::clean {

// Runs the whole pipeline over text: line ends normalised and outer white
// space trimmed; agent-internal tag blocks removed; a system prompt or
// instruction file dropped whole; attachment markers rewritten; the caller's
// literal matcher (may be null) applied; private keys, secret lines,
// authorization credentials, vendor keys, JSON Web Tokens, e-mail addresses,
// opaque strings, phone numbers, unsafe URLs and local paths replaced; the
// result trimmed again. The result may be empty.
std::string cleanText(std::string_view text, const RE2* literals, Report& report);

// Replaces each line that assigns or passes a credential, and the value
// block it opens, by one "[REDACTED_SECRET_LINE]" line. text has line feeds
// as its only line ends.
std::string redactLines(std::string_view text, Report& report);

// redactLines writing its result into out (replacing what out held) and
// returning whether any line was redacted, that is, whether out differs
// from text. Lets the pipeline reuse its buffers.
bool redactLinesInto(std::string_view text, Report& report, std::string& out);

// Keeps each safe http(s) URL as it stands and replaces each unsafe one by
// "[REDACTED_URL]"; replaces local paths between the URLs by "[LOCAL_PATH]".
std::string cleanURLs(std::string_view text, Report& report);

// cleanURLs writing its result into out (replacing what out held) and
// returning whether anything was replaced.
bool cleanURLsInto(std::string_view text, Report& report, std::string& out);

// Replaces quoted and bare local paths in a stretch of text between URLs.
std::string cleanPaths(std::string_view text, Report& report);

// Whether the URL's query or fragment holds a local path or embedded URL, a
// secret name, or an escape that does not decode.
bool unsafeQuery(const ParsedURL& url);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_TEXT_H_
