#include "modules/pagora/model/dd_presentation.h"

#include <string_view>

#include "modules/pagora/model/dd_types.h"
#include "rtl/tools/text/StringConversions.h"

namespace pagora {

namespace {

constexpr kiv::TBinTag kBodySection = 1;
// The text tag of a text or scheme-link record, and of a hyperlink record.
constexpr kiv::TBinTag kItemText = 1, kLinkText = 4;
// In a text record: the item begins a paragraph.
constexpr kiv::TBinTag kTextNewParagraph = 4;
constexpr kiv::TBinTag kCheckpointNumber = 1, kCheckpointName = 2;
constexpr size_t kSmallestDocument = 6;

// The text tag of a body item whose text is shown, 0 for other kinds.
kiv::TBinTag TextTagOf(kiv::TBinTag kind) {
    switch (kind) {
        case dikText:
        case dikSchemeLink: return kItemText;
        case dikHyperLink: return kLinkText;
        default: return 0;
    }
}

struct TItemText {
    std::string text;
    bool startsParagraph = false;
    bool damaged = false;  // the record is no tagged stream: the walk ends
};

// The text under textTag of an item record; with the plain text tag a new-paragraph mark tells
// that the item begins a paragraph.
TItemText ReadItemText(kiv::TMemoryTaggedReader& record, kiv::TBinTag textTag) {
    TItemText result;
    try {
        for (kiv::TBinTag tag = record.NextTag(); tag != 0; tag = record.NextTag()) {
            if (tag == textTag)
                result.text = record.GetString();
            else if (textTag == kItemText && tag == kTextNewParagraph)
                result.startsParagraph = true;
        }
    } catch (const kiv::TaggedReaderException&) {
        result.damaged = true;
    }
    return result;
}

bool StartsWithSignature(std::span<const uint8_t> data) noexcept {
    try {
        kiv::TMemoryTaggedReader reader(data.data(), data.size());
        return reader.NextTag() == kiv::TagKivoraMTDSignature;
    } catch (const kiv::TaggedReaderException&) {
        return false;
    }
}

// The number of characters of UTF-8 text.
size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

bool IsStoredDocument(std::span<const uint8_t> data) noexcept {
    if (data.size() < kSmallestDocument) return false;
    try {
        kiv::TMemoryTaggedReader reader(data.data(), data.size());
        if (reader.NextTag() != kiv::TagKivoraMTDSignature) return false;
        for (kiv::TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag())
            if (tag == kBodySection) return reader.NextTag() == kiv::TagStream;
    } catch (const kiv::TaggedReaderException&) {
    }
    return false;
}

void WalkStoredBody(std::span<const uint8_t> data, const TBodyItemVisitor& visit) {
    kiv::TMemoryTaggedReader outer(data.data(), data.size());
    kiv::TMemoryTaggedReader body;
    kiv::TMemoryTaggedReader record;
    kiv::TBinTag kind = 0;
    try {
        kiv::TBinTag tag = outer.NextTag();
        while (tag != 0 && tag != kBodySection) tag = outer.NextTag();
        if (tag == 0 || outer.NextTag() != kiv::TagStream) return;
        outer.GetStreamInPlace(kiv::TagStream, body);
        kind = body.NextTag();
    } catch (const kiv::TaggedReaderException&) {
        return;
    }
    while (kind != 0) {
        kiv::TBinTag next = 0;
        try {
            next = body.NextTag();
            if (next == kiv::TagStream)
                body.GetStreamInPlace(kiv::TagStream, record);
            else
                record.SetRawData(nullptr, 0);
        } catch (const kiv::TaggedReaderException&) {
            return;
        }
        // The record lies in the body's bytes, which stay put until the body reads on.
        if (!visit(kind, record)) return;
        try {
            kind = next == kiv::TagStream ? body.NextTag() : next;
        } catch (const kiv::TaggedReaderException&) {
            return;
        }
    }
}

std::string StoredDocumentText(std::span<const uint8_t> data, int32_t maxLength) {
    if (!StartsWithSignature(data))
        return kiv::FromCompactString(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    std::string result;
    size_t characters = 0;
    const size_t limit = maxLength < 0 ? 0 : static_cast<size_t>(maxLength);
    // A paragraph may begin with an empty text (the plain-text import begins each with one): its
    // first text with letters then begins the line, or the lines of such a document would run together.
    bool paragraphPending = false;
    WalkStoredBody(data, [&](kiv::TBinTag kind, kiv::TMemoryTaggedReader& record) {
        const kiv::TBinTag textTag = TextTagOf(kind);
        if (textTag == 0) return true;
        TItemText item = ReadItemText(record, textTag);
        if (item.damaged) return false;
        if (item.text.empty()) {
            paragraphPending = paragraphPending || item.startsParagraph;
            return true;
        }
        if (characters >= limit) {
            result += "...";
            return false;
        }
        if ((item.startsParagraph || paragraphPending) && !result.empty()) {
            result += "\r\n";
            characters += 2;
        }
        paragraphPending = false;
        result += item.text;
        characters += CharacterCount(item.text);
        return true;
    });
    return result;
}

void EnumStoredAnchors(std::span<const uint8_t> data, const kiv::TAnchorVisitor& visitor) {
    kiv::TAnchor pending{-1, {}};
    bool stopped = false;
    WalkStoredBody(data, [&](kiv::TBinTag kind, kiv::TMemoryTaggedReader& record) {
        if (kind == dikCheckpoint) {
            if (pending.id >= 0) {
                visitor(pending, stopped);
                if (stopped) return false;
            }
            pending = {0, {}};
            try {
                for (kiv::TBinTag tag = record.NextTag(); tag != 0; tag = record.NextTag()) {
                    if (tag == kCheckpointNumber)
                        pending.id = record.GetInt();
                    else if (tag == kCheckpointName)
                        pending.description = record.GetString();
                }
            } catch (const kiv::TaggedReaderException&) {
                // A checkpoint that cannot be read is no anchor, and the walk ends at it.
                pending.id = -1;
                return false;
            }
            return true;
        }
        const kiv::TBinTag textTag = TextTagOf(kind);
        if (textTag == 0 || pending.id < 0 || !pending.description.empty()) return true;
        TItemText item = ReadItemText(record, textTag);
        pending.description = std::move(item.text);
        return !item.damaged;
    });
    if (!stopped && pending.id >= 0) visitor(pending, stopped);
}

}  // namespace pagora
