/*
 * Turns search criteria into a server request and the reply into found nodes, stores and restores
 * the search settings, scans node content for misspelled words and reads the node ids listed in a
 * pex file. A search runs from FindNodes through MakeFindNodeData to the request executor, and
 * ReadFoundNodes decodes what comes back. The spelling scan unpacks nested tagged blocks until it
 * reaches plain text, then passes its words to the checker. The functions keep no state between
 * calls; settings live in the object that Load fills and Store writes out. Nearly all the data
 * read here is a sequence of tagged items in which tag 0 marks the end.
 */
#include "kiv/tree/find/FindInTree.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/zip/ZipIO.h"

namespace kiv {

namespace {

constexpr TBinTag kTagFoundID = 1;
constexpr TBinTag kTagHint = 68;
constexpr TBinTag kTagPexCount = 8;
constexpr TBinTag kTagPexNode = 2;
constexpr TBinTag kTagPexNodeID = 151;
// Text blocks are decoded as cp1251, one byte per character, so a block under five bytes cannot
// hold a word of kMinWord letters. If kMinWord is lowered, this has to follow, or short words are
// dropped before they are looked at.
constexpr size_t kMinBlock = 5;
constexpr size_t kMinWord = 5;
constexpr int kMinChanges = 3;
// A node list of several hundred thousand nodes fits many times over.
constexpr int64_t kMaxPexInfo = 64 << 20;
const char* const kBadPex = "Неверный или неподдерживаемый формат pex-файла";

// Maps the index of the chosen comparison to the sign sent in the request. An index outside 0 to 2
// means no size condition, and MakeFindNodeData then leaves the size text unread.
int32_t SizeCompareOf(int32_t item) {
    switch (item) {
        case 0: return -1;
        case 1: return 1;
        case 2: return 0;
        default: return TFindNodeData::kNoSizeCondition;
    }
}

// The whole text has to be a number: "120" gives 120, while "120k", " 120", an empty text and a
// value beyond 32 bits all give 0. A caller cannot tell these from a typed 0.
int32_t WholeNumber(const std::string& text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The item headers of the block, walked without a copy: tag and size, or 255, tag and a 32-bit
// size. False when an item's size runs past the block; an end item (tag 0) ends the walk.
bool TryReadTaggedItems(std::span<const uint8_t> block, std::vector<std::span<const uint8_t>>& items) {
    // The vector may already hold entries of the caller, so a failed walk cuts it back to this
    // length instead of clearing it.
    const size_t before = items.size();
    size_t at = 0;
    while (at < block.size()) {
        size_t header = 2;
        uint64_t size = 0;
        TBinTag tag = block[at];
        if (tag == TagLong) {
            header = 6;
            // Leaves with at short of the block's end, so the check after the loop reports the cut
            // header as a failure.
            if (block.size() - at < header) break;
            tag = block[at + 1];
            uint32_t longSize = 0;
            std::memcpy(&longSize, block.data() + at + 2, 4);
            size = longSize;
        } else if (block.size() - at >= 2) {
            size = block[at + 1];
        } else {
            header = block.size() - at + 1;  // a lone header byte: cut
        }
        if (tag == 0) return true;
        // The header is compared first because the sizes are unsigned: with a header longer than
        // the rest, the second subtraction would wrap to a huge number and let the item through.
        // Plain text usually fails here: in "Hello" the byte 'e' (101) is taken as a size, but
        // only 3 bytes follow.
        if (header > block.size() - at || size > block.size() - at - header) {
            items.resize(before);
            return false;
        }
        // Shorter items are still stepped over and checked for fit; they are only left out of the
        // result.
        if (size >= kMinBlock) items.push_back(block.subspan(at + header, size));
        at += header + size;
    }
    if (at != block.size()) {
        items.resize(before);
        return false;
    }
    return true;
}

// Accepts bytes from 32 up, including the upper half where cp1251 has its Cyrillic letters, plus
// tab and line breaks. The required changes between neighbours reject filler: "Hello" has exactly
// three (H-e, e-l, l-o), a run of one repeated byte has none.
bool LooksLikeText(std::span<const uint8_t> block) {
    int changes = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        const uint8_t b = block[i];
        if (b < 32 && b != '\t' && b != '\n' && b != '\r') return false;
        if (i > 0 && b != block[i - 1]) ++changes;
    }
    return changes >= kMinChanges;
}

// The same measure as LooksLikeText, applied to one word, so that runs such as "aaaaa" are not
// reported as misspelled. Counting stops once the limit is reached.
bool HasCharChanges(std::u16string_view word) {
    int changes = 0;
    for (size_t i = 1; i < word.size() && changes < kMinChanges; ++i)
        if (word[i] != word[i - 1]) ++changes;
    return changes >= kMinChanges;
}

std::string Utf8Of(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

void CollectTextWords(std::span<const uint8_t> block, ISpellChecker& checker, std::vector<std::string>& out) {
    const QString text =
        QString::fromStdString(cp1251ToString({reinterpret_cast<const char*>(block.data()), block.size()}));
    // The view points into text's own buffer, so text must stay alive and unchanged while the view
    // is in use.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
    std::vector<Wordizer::Word> words;
    Wordizer::WordizeText(view, false, words);
    std::vector<Wordizer::SpellWord> spellWords;
    Wordizer::SpellCheckableWords(words, spellWords);
    for (const Wordizer::SpellWord& w : spellWords) {
        const std::u16string_view spelt = w.word.Text();
        // Length and variety are judged on the word as it stands in the text, while the checker
        // gets the spell form. What is reported is again the form from the text, and a word that
        // occurs twice is reported twice.
        if (w.spell.empty() || spelt.size() < kMinWord || !HasCharChanges(spelt)) continue;
        if (!checker.CheckWord(w.spell)) out.push_back(Utf8Of(spelt));
    }
}

// These numbers are written into stored settings, so changing or reusing one would misread
// settings saved earlier. stHistoryOld is still read as a history line, but Store writes only
// stHistory.
enum TSettingsTag : TBinTag {
    stHistory = 1,
    stOption = 2,
    stTypeRow = 3,
    stTypeCheck = 4,
    stHistoryOld = 5,
    stHistoryIndex = 6,
    stSizeItem = 8,
    stSize = 9,
    stPeriod = 10,
    stDays = 11,
    stMonths = 12,
    stBegin = 13,
    stEnd = 14,
    stFloating = 16,
    stDateKindsOff = 17,
    stFromCurrent = 19,
    stSpellCheck = 20,
};
// Mask of the three date kind bits.
constexpr int32_t kAllDateKinds = 7;

int32_t Count(int32_t value) { return std::clamp(value, 1, TFindInTreeSettings::kMaxCount); }

}  // namespace

// Reads over the current values: an item that is absent leaves its field as it was, history lines
// are appended, and the three flags can only be switched on. TypeChecks must already have its full
// size, since rows beyond it are ignored.
void TFindInTreeSettings::Load(const std::vector<uint8_t>& topic) {
    TMemoryTaggedReader r(topic.data(), topic.size());
    int32_t index = -1;
    bool indexRead = false, periodRead = false, daysRead = false;
    for (TBinTag tag = r.NextTag(); tag != 0; tag = r.NextTag()) {
        switch (tag) {
            case stHistory:
            case stHistoryOld: History.push_back(AnsiToString(r.GetAnsi())); break;
            case stHistoryIndex:
                index = r.GetInt();
                indexRead = true;
                break;
            case stOption: Option = r.GetInt(); break;
            case stTypeRow: {
                const int32_t row = r.GetInt();
                // The check is a second item right behind its row number, so it has to be read
                // even when the row is out of range.
                const bool checked = r.GetBool(stTypeCheck);
                if (row >= 0 && static_cast<size_t>(row) < TypeChecks.size())
                    TypeChecks[static_cast<size_t>(row)] = checked;
                break;
            }
            case stSizeItem: SizeItem = r.GetInt(); break;
            case stSize: Size = r.GetInt(); break;
            case stPeriod: {
                const int32_t period = r.GetInt();
                periodRead = true;
                if (period == LastDays || period == LastMonths) PeriodKind = static_cast<TPeriod>(period);
                break;
            }
            case stDays:
                Days = Count(r.GetInt());
                daysRead = true;
                break;
            case stMonths: Months = Count(r.GetInt()); break;
            case stDateKindsOff: {
                // Stored inverted, as the kinds switched off: DateKinds 5 is written as 2, and ~2
                // & 7 gives 5 again. A stored 7 would leave no kind and is ignored.
                const int32_t kinds = ~r.GetInt() & kAllDateKinds;
                // At least one kind stays checked, as the panel keeps it.
                if (kinds != 0) DateKinds = kinds;
                break;
            }
            case stBegin: BeginDate = r.GetDouble(); break;
            case stEnd: EndDate = r.GetDouble(); break;
            case stFloating: Floating = true; break;
            case stFromCurrent: FromCurrentNode = true; break;
            case stSpellCheck: SpellCheck = true; break;
            default: r.Skip(); break;
        }
    }
    // Applied only after the loop, because the index can be checked only against the complete
    // history.
    if (indexRead && index >= 0 && static_cast<size_t>(index) < History.size()) HistoryIndex = index;
    // The period option is stored as the absence of the count option beside the counts, which
    // are always stored: without that reading a stored period would come back as the last days.
    if (daysRead && !periodRead) PeriodKind = Period;
}

std::vector<uint8_t> TFindInTreeSettings::Store() const {
    TMemoryTaggedWriter w;
    // Only the first kHistoryLines lines are kept. An index pointing past them is still written,
    // and Load then drops it.
    for (size_t i = 0; i < History.size() && i < kHistoryLines; ++i) w.PutAnsi(stHistory, StringToAnsi(History[i]));
    w.PutInt(stHistoryIndex, HistoryIndex);
    w.PutInt(stOption, Option);
    for (size_t row = 0; row < TypeChecks.size(); ++row) {
        w.PutInt(stTypeRow, static_cast<int32_t>(row));
        w.PutBool(stTypeCheck, TypeChecks[row]);
    }
    w.PutInt(stSizeItem, SizeItem);
    w.PutInt(stSize, Size);
    // Load recognises Period by this item missing while the day count is present, so the day count
    // must always be written.
    if (PeriodKind != Period) w.PutInt(stPeriod, PeriodKind);
    w.PutInt(stDays, Days);
    w.PutInt(stMonths, Months);
    w.PutInt(stDateKindsOff, ~DateKinds & kAllDateKinds);
    w.PutDouble(stBegin, BeginDate);
    w.PutDouble(stEnd, EndDate);
    w.PutEmptyIf(stFloating, Floating);
    w.PutEmptyIf(stFromCurrent, FromCurrentNode);
    w.PutEmptyIf(stSpellCheck, SpellCheck);
    return w.ToByteArray();
}

// A condition that is switched off keeps its "no condition" value, and its input is not copied.
// Name and content share one text, so with both set the same text goes into both fields.
TFindNodeData MakeFindNodeData(const TFindCriteria& c, const std::vector<double>& rows) {
    TFindNodeData d;
    if (c.ByName) d.NodeName = c.Text;
    if (c.ByContent) d.NodeText = c.Text;
    d._Strict = c.Strict;
    d.InTrash = c.InTrash;
    d.RegExp = c.RegExp;
    d.NodeTypes = c.NodeTypes;
    // Stands for no date condition; replaced below by the mask of date kinds when dates are
    // searched.
    d.DateTypeEx = -1;
    if (c.BySize) {
        d.CompareType = SizeCompareOf(c.SizeCompare);
        if (d.CompareType != TFindNodeData::kNoSizeCondition) d.Size = WholeNumber(c.SizeText);
    }
    if (c.ByDate) {
        d.DateTypeEx = c.DateKinds;
        d.BeginDate = c.BeginDate;
        d.EndDate = c.EndDate;
    }
    if (c.OnlyFoundNodes) d.NodeIds = rows;
    return d;
}

bool FindNodes(TRequestExecutor& requester, const TFindCriteria& criteria, const std::vector<double>& rows,
               double selectedID, std::vector<TFoundedNode>& found) {
    found.clear();
    // Without this check the request would carry an empty NodeIds, just as an unrestricted search
    // does, so the limit to the found rows would be lost.
    if (criteria.OnlyFoundNodes && rows.empty()) return false;
    std::vector<uint8_t> reply;
    requester.FindNextNodeEx2(criteria.FromCurrentNode ? selectedID : 0, MakeFindNodeData(criteria, rows), reply);
    found = ReadFoundNodes(reply);
    return !found.empty();
}

std::vector<TFoundedNode> ReadFoundNodes(const std::vector<uint8_t>& reply) {
    std::vector<TFoundedNode> found;
    // Two reply forms are told apart by the first byte: a tagged list starts with the id tag 1, a
    // plain one is an array of doubles. In little-endian order a whole id below 2^45 has 0 as its
    // first byte, so such an id is not mistaken for the tag.
    if (reply.size() >= 2 && reply[0] == kTagFoundID) {
        TMemoryTaggedReader reader(reply.data(), reply.size());
        for (TBinTag tag = reader.CurrentTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == kTagFoundID) {
                found.push_back({reader.GetDouble(), {}});
            } else if (tag == kTagHint && !found.empty()) {
                found.back().Hints.push_back(cp1251ToString(reader.GetAnsi()));
            } else {
                reader.Skip();
            }
        }
        return found;
    }
    // An empty reply passes and gives an empty list; 12 bytes, for instance, cannot be whole
    // 8-byte ids and raise the exception.
    if (reply.size() % sizeof(double) != 0)
        throw TaggedReaderException("Invalid id list size " + std::to_string(reply.size()));
    found.resize(reply.size() / sizeof(double));
    for (size_t i = 0; i < found.size(); ++i)
        std::memcpy(&found[i].ID, reply.data() + i * sizeof(double), sizeof(double));
    return found;
}

// Uses an explicit stack, so deep nesting does not use up the call stack. The blocks are views
// into content, which must stay valid throughout. The walk ends because an item is always shorter
// than its block by at least its header.
std::vector<std::string> CollectMisspelledWords(std::span<const uint8_t> content, ISpellChecker& checker) {
    std::vector<std::string> words;
    if (content.size() < kMinBlock) return words;
    // Blocks taken from the end of the stack; the items of a block go on in reverse, so that the
    // words come out in the content's order.
    std::vector<std::span<const uint8_t>> stack{content};
    std::vector<std::span<const uint8_t>> items;
    while (!stack.empty()) {
        const std::span<const uint8_t> block = stack.back();
        stack.pop_back();
        items.clear();
        if (TryReadTaggedItems(block, items)) {
            stack.insert(stack.end(), items.rbegin(), items.rend());
        } else if (LooksLikeText(block)) {
            CollectTextWords(block, checker, words);
        }
    }
    return words;
}

std::vector<double> ReadPexNodeIds(const std::string& fileName,
                                   const std::function<bool(int32_t count, size_t read)>& progress) {
    std::vector<uint8_t> info;
    try {
        TZipReader zip(fileName);
        const int64_t index = zip.IndexOfEntry(".PexInfo");
        if (index < 0) throw Exception(kBadPex);
        const int64_t size = zip.GetEntry(index).uncompressed_size;
        // Checked before the buffer is allocated, so a size claimed by the archive cannot cause a
        // huge allocation.
        if (size < 0 || size > kMaxPexInfo) throw Exception(kBadPex);
        info.resize(static_cast<size_t>(size));
        std::unique_ptr<TStream> stream = zip.CreateContentStream(index);
        stream->ReadBuffer(info.data(), size);
    } catch (const Exception&) {
        throw Exception(kBadPex);
    }
    // Called outside the try block, so the message about a missing signature reaches the caller
    // instead of being replaced by the general one.
    return ReadPexInfo(info, progress);
}

// When progress returns false, reading stops and the ids collected so far are returned, without an
// error. The count passed to it is the announced one, 0 until that item has been read, and it does
// not limit how many ids are read.
std::vector<double> ReadPexInfo(std::span<const uint8_t> info,
                                const std::function<bool(int32_t count, size_t read)>& progress) {
    std::vector<double> ids;
    TMemoryTaggedReader reader(info.data(), info.size());
    try {
        if (reader.NextTag() != TagKivoraMTDSignature) throw Exception("Отсутствует сигнатура");
        int32_t count = 0;
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
            if (tag == kTagPexCount) {
                count = reader.GetInt();
                if (progress && !progress(count, ids.size())) break;
            } else if (tag == kTagPexNode) {
                // The node entry's own data is not needed: the id follows it.
                if (reader.NextTag() != kTagPexNodeID) throw TaggedReaderException(kBadPex);
                const double id = reader.GetDouble();
                // Ids travel as doubles but must be positive whole numbers: 0, -3, 1.5, NaN and
                // infinity all reject the entire file.
                if (!std::isfinite(id) || id <= 0 || id != std::trunc(id)) throw TaggedReaderException(kBadPex);
                ids.push_back(id);
                if (progress && !progress(count, ids.size())) break;
            } else {
                reader.Skip();
            }
        }
    } catch (const TaggedReaderException&) {
        throw Exception(kBadPex);
    }
    return ids;
}

}  // namespace kiv
