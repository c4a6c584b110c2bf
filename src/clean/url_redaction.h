// SPDX-License-Identifier: MIT
// URL and local-path redaction, the last redaction stage of cleanText. A URL
// is kept only when nothing about it is in doubt; the text between URLs is
// searched for local paths, the URLs themselves never are.
#ifndef TARN_CLEAN_URL_REDACTION_H_
#define TARN_CLEAN_URL_REDACTION_H_

#include <string>
#include <string_view>
#include <vector>

#include "clean/candidate.h"
#include "clean/pipeline.h"
#include "clean/searcher.h"
#include "clean/url_parse.h"

namespace tarn::clean {

// Keeps each safe http(s) URL as it stands and replaces each unsafe one by
// "[REDACTED_URL]"; replaces local paths between the URLs by "[LOCAL_PATH]".
// With the standard pipeline's patterns.
std::string cleanURLs(std::string_view text, Report& report);

// cleanURLs with the patterns of a URL stage (URL, quoted path, bare path,
// query secret, in that order), writing its result into out (replacing
// what out held) and returning whether anything was replaced. With a guided
// searcher, URLs and paths are searched only where a witness allows one.
// With edits, every replacement is added to it, in order (see Edit), so that
// witness hits can follow.
bool cleanURLsInto(const CompiledStage& stage, std::string_view text, const Searcher& searcher,
                   Report& report, std::string& out, std::vector<Edit>* edits = nullptr);

// Replaces quoted and bare local paths in a stretch of text between URLs.
std::string cleanPaths(std::string_view text, Report& report);

// Whether c is one of the characters a bare-path match takes along in
// front of the path, which survive its replacement. None of them can begin
// a path, so a match that starts with one of them took it as that leading
// character, and a match that starts with anything else began at a line or
// stretch start. Reading the byte spares RE2 the slower submatch search
// over long paths; a test holds it to the bare-path pattern for every byte.
bool IsPathLead(char c);

// Whether the URL's query or fragment holds a local path or embedded URL, a
// secret name, or an escape that does not decode.
bool unsafeQuery(const CompiledStage& stage, const ParsedURL& url);
bool unsafeQuery(const ParsedURL& url);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_URL_REDACTION_H_
