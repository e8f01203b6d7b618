// A document of the rich-text model written as HTML: paragraph and text styles as inline CSS,
// lists as nested ul/ol elements, tables with their spans and borders, pictures through a hook
// that says where each one is (a file beside the page, an attachment of a mail). Every text and
// attribute that comes from the document is escaped, so a document cannot put markup, script or
// style of its own into the page; the writer never builds a file name out of the document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/pagora/rt/RVData.h"
#include "modules/pagora/rt/RVItem.h"

namespace pagora::rt {

// A picture in a form browsers show: its bytes and its lower-case extension without the dot
// ("png", "jpg", "gif").
struct TRtWebPicture {
    std::vector<uint8_t> Bytes;
    std::string Extension;
};
// The web form of a picture; nothing when the picture has none (its format is not known).
using TRtWebPictureFn = std::function<std::optional<TRtWebPicture>(const TRVGraphicItemInfo& picture)>;

// Where a picture is: called for each picture in document order with the running image number;
// true with the location the img element refers to, after which the number advances; false
// leaves the picture out of the page and the number as it was.
using TRtHtmlImageFn =
    std::function<bool(const TRVGraphicItemInfo& picture, int32_t imageNo, std::string& location)>;

struct TRtHtmlOptions {
    std::string Title;  // the page's title
    TRtHtmlImageFn SaveImage;  // empty: pictures are left out
};

// The document as one HTML page (UTF-8). The marker lists of the document and of its cells are
// counted first, so the numbers written are those the document shows.
std::string WriteHtml(TCustomRVData& data, const TRtHtmlOptions& options);

// The document as an HTML page in the file at path, its pictures in their web form as files
// imagesFolder/prefix + N + "." + extension (the folder is made when missing), referred to from
// the page relative to the page's folder. The prefix is the caller's own name part: one with a
// path separator or a dot-dot is refused. False, with nothing of the page written, when the
// prefix is refused or the page cannot be written; a picture that cannot be written is left out.
bool SaveHtmlFile(TCustomRVData& data, const std::string& path, const std::string& title,
                  const std::string& imagesFolder, const std::string& prefix, const TRtWebPictureFn& webPicture);

}  // namespace pagora::rt
