/*
 * Next gives the whole line as one token and then moves FRun to FLineLen + 1, after which further
 * calls leave FRun there; an empty line goes there at once.
 */
#include "rtl/SynEdit/SynHighlighterTextMono.h"

namespace kiv {

void TSynTextMonoSyn::Next() {
    FTokenPos = FRun;
    if (FRun > FLineLen) return;
    FRun = FRun < FLineLen ? FLineLen : FLineLen + 1;
}

namespace {
[[maybe_unused]] const bool registered =
    (RegisterPlaceableHighlighter(
         {QStringLiteral("Text"), [] { return std::unique_ptr<TSynCustomHighlighter>(new TSynTextMonoSyn); }}),
     true);
}  // namespace

}  // namespace kiv
