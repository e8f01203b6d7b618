// Arbitrary script text through the analysis behind completion: comment removal, the script
// words, the token before the end of the text in both modes and the synonyms of the last line's
// token over the lines above. Every pattern runs under its match limits: no hang, no crash, and
// a token is always a piece of the text it was read from.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rtl/SynEdit/SynAutoCompleteHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kiv;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = Text2Code(text);
    (void)TokenizeScript(lines);
    const std::string last = lines.empty() ? std::string() : lines.back();
    if (!lines.empty()) lines.pop_back();
    for (const bool call : {false, true}) {
        const std::string token = GetToken(last, call);
        // Call mode reads a piece rebuilt without the closed groups, so only path tokens are
        // literal pieces of the line.
        if (!call && last.find(token) == std::string::npos) std::abort();
        std::string path = MatchPrefix(token, lines);
        std::string rest;
        SplitToken(path, rest);
        (void)MatchSynonyms(rest, lines);
        (void)StripFunctionArguments(path);
    }
    return 0;
}
