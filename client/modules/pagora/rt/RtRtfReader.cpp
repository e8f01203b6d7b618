/*
 * Reads RTF in one pass and appends what it finds to an item list, adding the styles it needs to
 * the sheet. Parse cuts the input into tokens and keeps a stack with one state per open group,
 * whose destination decides where words and characters go. Control words pass through Word, which
 * tries Destination, then Setting, then formatting; characters pass through Byte and Char. Body
 * text grows in stages: run, paragraph, cell, row and table, each stage emptied into the next, so
 * a stage must be flushed before anything that follows it is added. A fault in Parse is thrown as
 * TStop, and Run then finishes the stages still held.
 */
#include "modules/pagora/rt/RtRtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "modules/pagora/rt/RVItemClasses.h"
#include "modules/pagora/rt/RVTable.h"
#include "modules/pagora/rt/RtClip.h"
#include "platform/text/CodePages.h"

namespace pagora::rt {

namespace {

using TItems = std::vector<std::unique_ptr<TCustomRVItemInfo>>;

// RTF measures in twips; the model in pixels at 96 per inch.
int32_t TwipsToPixels(int64_t twips) { return static_cast<int32_t>((twips >= 0 ? twips + 7 : twips - 7) / 15); }

// Only spaces are cut. Text of spaces alone leaves early, so the search for the last character
// below it cannot fail.
std::string Trimmed(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The code page a font's character set stands for; 0 for one that names none. A symbol font's
// bytes are read as Latin-1, which gives its bullet the middle dot.
int CharsetCodePage(int32_t charset) {
    // On 0 the caller, Setting, records nothing for the font, and FontCodePage then answers the
    // document's default page.
    switch (charset) {
        case 0: return 1252;
        case 2: return 28591;
        case 204: return 1251;
        case 255: return 866;
        default: return 0;
    }
}

// The characters of the single-byte code page, byte by byte. Windows-1252 is Latin-1 but for the
// printable characters it puts in 0x80-0x9F.
const std::array<char16_t, 256>& CodePageTable(int codePage) {
    // One table per code page, built at first use and kept for the life of the program. A std::map
    // does not move its elements when others are added, so a returned reference stays valid.
    static std::map<int, std::array<char16_t, 256>> tables;
    // A page outside this list is read as 1252 instead of failing.
    const int known = codePage == 1251 || codePage == 866 || codePage == 20866 || codePage == 21866 ||
                              codePage == 28591
                          ? codePage
                          : 1252;
    auto found = tables.find(known);
    if (found != tables.end()) return found->second;
    std::array<char16_t, 256> table{};
    // Holds the bytes 0 to 255 in order, so that after the conversion table[b] is the character of
    // byte b.
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i);
    kiv::platform::MultiByteToWide(known == 1252 ? 28591 : known, bytes, table.data(), 256);
    if (known == 1252) {
        static constexpr char16_t k1252[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        // Only 32 places differ from Latin-1: byte 0x80 becomes U+20AC and byte 0x95, at index 21,
        // becomes U+2022. The five bytes without a character in 1252 keep their own value.
        std::copy(std::begin(k1252), std::end(k1252), table.begin() + 0x80);
    }
    return tables.emplace(known, table).first->second;
}

// Text compares formats to see where a run ends, and textStyles_ uses them as keys. The defaulted
// comparison covers a new field without further work.
struct TCharFormat {
    int32_t font = -1;  // the font table's number; -1 the default font
    // 24 half-points are 12 points.
    int32_t halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int32_t color = 0;      // colour table index; 0 automatic
    int32_t backColor = -1;  // colour table index; -1 none
    int32_t script = rvsssNormal;
    auto operator<=>(const TCharFormat&) const = default;
};

// Also a map key, but ParaStyle first resets the table and list fields, which do not belong to a
// paragraph style.
struct TParaFormat {
    int32_t align = rvaLeft;
    int32_t left = 0, right = 0, first = 0, before = 0, after = 0;  // twips
    int32_t lineSpacing = 0;                                        // \sl; 0 single
    bool lineMultiple = false;                                      // \slmult1
    bool inTable = false;
    int32_t ls = 0;     // the list override of a list paragraph; 0 none
    int32_t level = 0;  // its level
    int32_t pn = -1;    // the paragraph numbering of the older form (index of its list); -1 none
    auto operator<=>(const TParaFormat&) const = default;
};

// What the current group is read as. An inner group inherits it, so everything nested inside a
// skipped group is skipped too.
enum class TDest { Body, Skip, FontTable, ColorTable, StyleSheet, StyleEntry, ListTable, List, ListLevel, LevelText,
                   LevelNumbers, ListOverrideTable, ListOverride, Picture, Numbering, NumberingText };

// Copied when a group opens and dropped when it closes, which is how formatting set inside braces
// ends with them.
struct TState {
    TDest dest = TDest::Body;
    TCharFormat chr;
    TParaFormat para;
    int32_t uc = 1;  // characters after \uN that stand in for it
    int codePage = 1251;
};

struct TBorder {
    bool present = false;
    int32_t width = 0;  // twips
    int32_t color = 0;
};

// A cell's definition in a row's: its right edge, merges, borders, shading, width and alignment.
struct TCellDef {
    int32_t right = 0;
    bool hFirst = false, hMerged = false, vFirst = false, vMerged = false;
    std::array<TBorder, 4> borders;  // left, top, right, bottom
    int32_t shading = -1;
    int32_t widthType = -1;  // \clftsWidth: 1 automatic, 3 twips
    int32_t width = 0;
    int32_t valign = rvcVDefault;
};

// defs and cells may differ in number; BuildTable makes up definitions for cells that have none.
struct TRow {
    std::vector<TCellDef> defs;
    std::vector<TItems> cells;
};

struct TListLevelDef {
    int32_t nfc = 0;
    int32_t startAt = 1;
    // The first character is a count, and the characters after it are the marker's text, where
    // values below 10 stand for level counters. ListStyle decodes it.
    std::u16string text;
    TCharFormat chr;
    int32_t left = 0, first = 0;
};

struct TListDef {
    int32_t id = 0;
    std::vector<TListLevelDef> levels;
};

// Thrown to stop reading at a fault; what was read stays.
struct TStop {
    int code;
};

// Good for one Run: the position, the tables of the header and the pending pieces are not reset.
// The input, the list and the sheet are held by reference and must outlive it.
class TRtfParser {
public:
    TRtfParser(std::string_view rtf, TCustomRVData& items, TRVStyle& style) : in_(rtf), items_(items), style_(style) {}

    int Run() {
        int code = rtfOk;
        try {
            Parse();
        } catch (const TStop& stop) {
            code = stop.code;
        }
        // No group was opened, because the input does not begin as RTF, so there is nothing to
        // finish.
        if (states_.empty()) return code;
        // What was read before a fault stays: the run, the paragraph and the table being read, in
        // the document's own group.
        states_.resize(1);
        // Taken before the flushing below changes these lists. The outermost group may lack \intbl
        // itself, so the pieces of a table still held decide where the last paragraph belongs.
        const bool inTable = !cellItems_.empty() || !rowCells_.empty() || !rows_.empty();
        FlushRun();
        if (!paraItems_.empty()) EndParagraph(inTable);
        // The order follows the stages: a cell takes the paragraphs, a row the cells, the table
        // the rows. A document that ends with a table comes here with its rows still waiting, even
        // without a fault.
        if (!cellItems_.empty()) Cell();
        if (!rowCells_.empty()) EndRow();
        BuildTable();
        return code;
    }

private:
    // ---- tokens

    void Parse() {
        if (!in_.starts_with("{\\rtf")) throw TStop{rtfNotRtf};
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                OpenGroup();
            } else if (c == '}') {
                // The brace that closes the document's group ends the reading; bytes after it are
                // ignored.
                if (CloseGroup()) return;
            } else if (c == '\\') {
                ControlToken();
            } else if (c == '\r' || c == '\n') {
                continue;
            } else if (SkipAfterUnicode()) {
                continue;
            } else if (c == '\t') {
                TextToken();
                Tab();
                continue;
            } else {
                TextToken();
                Byte(static_cast<uint8_t>(c));
            }
        }
        // The input ran out while the document's group was still open.
        throw TStop{rtfUnbalanced};
    }

    void OpenGroup() {
        ucSkip_ = 0;
        if (states_.size() >= static_cast<size_t>(kRtfMaxDepth)) throw TStop{rtfTooDeep};
        // The first group starts from the defaults, an inner one from a copy of the group around
        // it.
        states_.push_back(states_.empty() ? TState{} : states_.back());
        destPending_ = true;
        starred_ = false;
    }

    // True when the document's group closed (its state stays for what is left to finish).
    bool CloseGroup() {
        ucSkip_ = 0;
        // Clears the pending flag for an empty group as well, so that in {}\b the word \b is not
        // taken for the first word of a group.
        TextToken();
        // The outermost state stays on the stack, since Run still needs its formats to end the
        // last paragraph.
        if (states_.size() == 1) return true;
        const TState closed = states_.back();
        states_.pop_back();
        // Called after the pop, so State() is now the parent; numbering and pictures store their
        // result there.
        EndDestination(closed);
        return states_.empty();
    }

    TState& State() { return states_.back(); }

    // A group's first token that is no control word opens no destination.
    void TextToken() {
        destPending_ = false;
        starred_ = false;
    }

    bool SkipAfterUnicode() {
        if (ucSkip_ == 0) return false;
        --ucSkip_;
        return true;
    }

    void ControlToken() {
        if (pos_ >= in_.size()) throw TStop{rtfUnbalanced};
        const char c = in_[pos_];
        // A backslash before a non-letter is a symbol of exactly one character, with no number or
        // delimiting space after it.
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
        const std::string_view word = in_.substr(start, pos_ - start);
        // Left empty when no number follows, which is not the same as 0: \b turns bold on, \b0
        // turns it off.
        std::optional<int32_t> param;
        if (pos_ < in_.size() && (in_[pos_] == '-' || IsDigit(in_[pos_]))) param = Number();
        // One space belongs to the word as its delimiter; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        if (word == "bin") {
            // Binary data is no text: its length must lie within what is left, and it is never a
            // character standing in for a \uN.
            const int64_t length = param.value_or(0);
            if (length < 0 || static_cast<uint64_t>(length) > in_.size() - pos_) throw TStop{rtfBadBinary};
            const std::string_view data = in_.substr(pos_, static_cast<size_t>(length));
            pos_ += static_cast<size_t>(length);
            ucSkip_ = 0;
            // Raw bytes go straight into the data, past the hexadecimal decoding of PictureByte.
            // In other destinations they are dropped.
            if (Dest() == TDest::Picture) picture_.data.append(data);
            return;
        }
        if (SkipAfterUnicode()) return;
        Word(word, param);
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // A control word's parameter: a signed number that fits 32 bits.
    int32_t Number() {
        const bool negative = in_[pos_] == '-';
        if (negative) ++pos_;
        int64_t value = 0;
        size_t digits = 0;
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
            value = value * 10 + (in_[pos_++] - '0');
            // Tested after each digit, so the 64-bit value cannot overflow. -2147483648 passes,
            // 2147483648 is refused.
            if (++digits > 10 || value > int64_t{INT32_MAX} + (negative ? 1 : 0)) throw TStop{rtfBadNumber};
        }
        // A minus sign without a digit after it.
        if (digits == 0) throw TStop{rtfBadNumber};
        return static_cast<int32_t>(negative ? -value : value);
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void ControlSymbol(char c) {
        if (c == '\'') {
            if (pos_ + 2 > in_.size()) throw TStop{rtfBadNumber};
            const int hi = HexDigit(in_[pos_]), lo = HexDigit(in_[pos_ + 1]);
            if (hi < 0 || lo < 0) throw TStop{rtfBadNumber};
            pos_ += 2;
            if (SkipAfterUnicode()) return;
            TextToken();
            // \'e9 gives 14 * 16 + 9 = 233, which Byte then reads in the current code page.
            Byte(static_cast<uint8_t>(hi * 16 + lo));
            return;
        }
        if (SkipAfterUnicode()) return;
        // \* must leave destPending_ set, because the word after it is the one that names the
        // destination.
        if (c != '*') TextToken();
        switch (c) {
            case '\\':
            case '{':
            case '}': Byte(static_cast<uint8_t>(c)); break;
            case '*': starred_ = true; break;
            case '~': Char(0x00A0); break;
            case '_': Char(0x2011); break;
            case '\r':
            // A backslash at the end of a line means the same as \par.
            case '\n': Word("par", std::nullopt); break;
            default: break;  // \- and the rest: nothing to show
        }
    }

    // ---- text

    void Byte(uint8_t byte) {
        // Level text and pictures need the byte itself, so they are served before the code page is
        // applied. LevelNumbers content is not used, as the level text already holds the places of
        // the counters.
        switch (Dest()) {
            case TDest::LevelNumbers: return;
            case TDest::LevelText:
                // The placeholders of the levels are the bytes below a space, taken as they are.
                levelText_ += byte < 0x20 ? static_cast<char16_t>(byte) : CodePageTable(State().codePage)[byte];
                return;
            case TDest::Picture: PictureByte(byte); return;
            default: Char(CodePageTable(State().codePage)[byte]); return;
        }
    }

    void Char(char16_t c) {
        switch (Dest()) {
            case TDest::Body: Text(c); return;
            case TDest::FontTable:
                // The semicolon ends a font's name, which is stored under the number last set by
                // \f.
                if (c == ';') {
                    fontNames_[fontNo_] = Trimmed(kiv::platform::Utf16ToUtf8(fontName_));
                    fontName_.clear();
                } else {
                    fontName_ += c;
                }
                return;
            case TDest::ColorTable:
                if (c == ';') {
                    // An entry without components is stored as empty and stands for the automatic
                    // colour. A table that begins with a bare semicolon, then \red255\green0\blue0
                    // and another one, has an empty entry 0 and red as entry 1.
                    colors_.push_back(colorSet_ ? std::optional<TColor>(color_) : std::nullopt);
                    color_ = 0;
                    colorSet_ = false;
                }
                return;
            case TDest::LevelText: levelText_ += c; return;
            case TDest::NumberingText: numberingText_ += c; return;
            // A character beyond ASCII becomes '?', which is no hexadecimal digit, so PictureByte
            // marks the picture as bad.
            case TDest::Picture: PictureByte(c < 0x80 ? static_cast<uint8_t>(c) : uint8_t{'?'}); return;
            default: return;
        }
    }

    void Text(char16_t c) {
        // A run holds characters of one format. The format is compared when a character arrives,
        // not when a word changes it, so \b\b0 between two letters does not split the text.
        if (run_.empty()) {
            runFormat_ = State().chr;
        } else if (runFormat_ != State().chr) {
            FlushRun();
            runFormat_ = State().chr;
        }
        run_ += c;
    }

    void FlushRun() {
        if (run_.empty()) return;
        auto item = CreateTextItem(items_);
        // Uses the format the run was read in; the group's current format may already be another
        // one.
        item->StyleNo = TextStyle(runFormat_);
        item->SetText(kiv::platform::Utf16ToUtf8(run_));
        run_.clear();
        Append(std::move(item));
    }

    // An item of the paragraph being read, which takes the line and page breaks met before it.
    void Append(std::unique_ptr<TCustomRVItemInfo> item) {
        // A line break counts inside a paragraph; the item that begins one gets no BR.
        item->BR = lineBreak_ && !paraItems_.empty();
        lineBreak_ = false;
        if (paraItems_.empty()) {
            // The page break waits until a paragraph gets its first item, the one that carries the
            // flag.
            item->PageBreakBefore = pageBreak_;
            pageBreak_ = false;
        }
        paraItems_.push_back(std::move(item));
    }

    // ---- control words

    TDest Dest() { return states_.empty() ? TDest::Skip : State().dest; }

    void Word(std::string_view w, std::optional<int32_t> param) {
        // Both flags hold for one token and are cleared before anything else, also on the paths
        // that return early.
        const bool first = destPending_;
        destPending_ = false;
        const bool starred = starred_;
        starred_ = false;
        // Words in a skipped group do nothing. Parse still counts its braces and reads its \bin
        // lengths, so the end of the group is found correctly.
        if (Dest() == TDest::Skip) return;
        if (first && Destination(w, starred)) return;
        // {\*\word ...} marks a group that a reader may ignore if it does not know the word.
        if (starred && first) {
            // A destination this reader does not know: passed over whole.
            State().dest = TDest::Skip;
            return;
        }
        // A word without a number counts as 1, which turns a switch on. \fs and \sl look at param
        // themselves: \fs alone gives 24 half-points, \sl alone gives 0.
        const int32_t n = param.value_or(1);
        // Comes before the formatting words, because \ls means something else inside a list
        // override than in a paragraph.
        if (Setting(w, n)) return;
        // The character and paragraph words below change the state of the current group, so its
        // closing brace undoes them. A word that matches nothing falls off the end of the chain
        // and is ignored.
        TState& s = State();
        TCharFormat& chr = s.chr;
        TParaFormat& para = s.para;
        // Character formatting.
        if (w == "plain") {
            // Names the first field, the font; the others return to their defaults.
            chr = TCharFormat{deff_};
            s.codePage = FontCodePage(deff_);
        }
        else if (w == "b") chr.bold = n != 0;
        else if (w == "i") chr.italic = n != 0;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "ulw" || w == "ulth" || w == "ulwave")
            chr.underline = n != 0;
        else if (w == "ulnone") chr.underline = false;
        else if (w == "strike" || w == "striked") chr.strike = n != 0;
        else if (w == "fs") chr.halfPoints = param.value_or(24);
        else if (w == "f") SetFont(n);
        else if (w == "cf") chr.color = n;
        else if (w == "cb" || w == "highlight" || w == "chcbpat") chr.backColor = n > 0 ? n : -1;
        else if (w == "super") chr.script = rvsssSuperScript;
        else if (w == "sub") chr.script = rvsssSubscript;
        else if (w == "nosupersub") chr.script = rvsssNormal;
        // Paragraph formatting.
        else if (w == "pard") para = TParaFormat{};
        else if (w == "ql") para.align = rvaLeft;
        else if (w == "qc") para.align = rvaCenter;
        else if (w == "qr") para.align = rvaRight;
        else if (w == "qj") para.align = rvaJustify;
        else if (w == "qd") para.align = rvaDistribute;
        else if (w == "li" || w == "lin") para.left = n;
        else if (w == "ri" || w == "rin") para.right = n;
        else if (w == "fi") para.first = n;
        else if (w == "sb") para.before = n;
        else if (w == "sa") para.after = n;
        else if (w == "sl") para.lineSpacing = param.value_or(0);
        else if (w == "slmult") para.lineMultiple = n != 0;
        else if (w == "intbl") para.inTable = true;
        else if (w == "ls") para.ls = n;
        else if (w == "ilvl") para.level = std::clamp(n, 0, 8);
        else if (w == "s") ApplyStyle(n);
        // Characters and breaks.
        else if (w == "par") Paragraph();
        else if (w == "line") Break(false);
        else if (w == "page") Break(true);
        else if (w == "tab") Tab();
        else if (w == "u") Unicode(n);
        else if (w == "uc") s.uc = std::max(n, 0);
        else if (w == "emdash") Char(0x2014);
        else if (w == "endash") Char(0x2013);
        else if (w == "bullet") Char(0x2022);
        else if (w == "lquote") Char(0x2018);
        else if (w == "rquote") Char(0x2019);
        else if (w == "ldblquote") Char(0x201C);
        else if (w == "rdblquote") Char(0x201D);
        else if (w == "emspace" || w == "enspace" || w == "qmspace") Char(' ');
        // Tables.
        else if (w == "trowd") RowDefinition();
        else if (w == "cellx") CellX(n);
        else if (w == "clmgf") cellDef_.hFirst = true;
        else if (w == "clmrg") cellDef_.hMerged = true;
        else if (w == "clvmgf") cellDef_.vFirst = true;
        else if (w == "clvmrg") cellDef_.vMerged = true;
        else if (w == "clcbpat") cellDef_.shading = n;
        else if (w == "clftsWidth") cellDef_.widthType = n;
        else if (w == "clwWidth") cellDef_.width = n;
        else if (w == "clvertalt") cellDef_.valign = rvcTop;
        else if (w == "clvertalc") cellDef_.valign = rvcMiddle;
        else if (w == "clvertalb") cellDef_.valign = rvcBottom;
        else if (w == "clbrdrl") border_ = &cellDef_.borders[0];
        else if (w == "clbrdrt") border_ = &cellDef_.borders[1];
        else if (w == "clbrdrr") border_ = &cellDef_.borders[2];
        else if (w == "clbrdrb") border_ = &cellDef_.borders[3];
        else if (w == "trbrdrl") border_ = &tableBorders_[0];
        else if (w == "trbrdrt") border_ = &tableBorders_[1];
        else if (w == "trbrdrr") border_ = &tableBorders_[2];
        else if (w == "trbrdrb") border_ = &tableBorders_[3];
        else if (w == "trcbpat") tableShading_ = n;
        else if (w == "brdrnone") SetBorder([](TBorder& b) { b.present = false; });
        else if (w.starts_with("brdr") && w != "brdrw" && w != "brdrcf") SetBorder([](TBorder& b) { b.present = true; });
        else if (w == "brdrw") SetBorder([n](TBorder& b) { b.width = n; });
        else if (w == "brdrcf") SetBorder([n](TBorder& b) { b.color = n; });
        else if (w == "cell") Cell();
        else if (w == "row") EndRow();
    }

    // The document's settings, and what the tables of its header, its lists and its pictures hold;
    // false for a word that is none of these.
    bool Setting(std::string_view w, int32_t n) {
        TState& s = State();
        if (w == "ansicpg") {
            defaultCodePage_ = n;
            // Set in the open group too, since its state was made before the word was read.
            s.codePage = n;
        } else if (w == "deff") {
            deff_ = n;
        } else if (w == "fcharset" && s.dest == TDest::FontTable) {
            if (const int cp = CharsetCodePage(n)) fontCodePages_[fontNo_] = cp;
        } else if (w == "red" && s.dest == TDest::ColorTable) {
            // The mask clears the component's own byte and keeps the other two. Red 255 and green
            // 128 give 0x0080FF.
            color_ = (color_ & 0xFFFF00) | static_cast<TColor>(std::clamp(n, 0, 255));
            // Tells black, written with three zero components, from an entry with no components at
            // all.
            colorSet_ = true;
        } else if (w == "green" && s.dest == TDest::ColorTable) {
            color_ = (color_ & 0xFF00FF) | (static_cast<TColor>(std::clamp(n, 0, 255)) << 8);
            colorSet_ = true;
        } else if (w == "blue" && s.dest == TDest::ColorTable) {
            color_ = (color_ & 0x00FFFF) | (static_cast<TColor>(std::clamp(n, 0, 255)) << 16);
            colorSet_ = true;
        } else if (s.dest == TDest::Picture) {
            // PNG and JPEG are the formats kept; data of another kind is still read, and
            // EndPicture then leaves the picture out.
            if (w == "pngblip" || w == "jpegblip") picture_.known = true;
            else if (w == "picw") picture_.w = n;
            else if (w == "pich") picture_.h = n;
            else if (w == "picwgoal") picture_.goalW = n;
            else if (w == "pichgoal") picture_.goalH = n;
            else if (w == "picscalex") picture_.scaleX = n;
            else if (w == "picscaley") picture_.scaleY = n;
            else return false;
        } else if (w == "listid" && s.dest == TDest::List) {
            // In a list this is the list's own id; in a list override, further down, the same word
            // names the list referred to.
            list_.id = n;
        } else if ((w == "levelnfc" || w == "levelnfcn") && s.dest == TDest::ListLevel) {
            level_.nfc = n;
        } else if (w == "levelstartat" && s.dest == TDest::ListLevel) {
            level_.startAt = n;
        } else if (w == "listid" && s.dest == TDest::ListOverride) {
            overrideId_ = n;
        } else if (w == "ls" && s.dest == TDest::ListOverride) {
            overrideLs_ = n;
        } else if (s.dest == TDest::Numbering) {
            // The older numbering words are mapped to the codes of \levelnfc, so ListStyle handles
            // both forms alike.
            if (w == "pnlvlblt") numbering_.nfc = 23;
            else if (w == "pnlvlbody" && numbering_.nfc == 23) numbering_.nfc = 0;
            else if (w == "pndec") numbering_.nfc = 0;
            else if (w == "pnucrm") numbering_.nfc = 1;
            else if (w == "pnlcrm") numbering_.nfc = 2;
            else if (w == "pnucltr") numbering_.nfc = 3;
            else if (w == "pnlcltr") numbering_.nfc = 4;
            else if (w == "pnstart") numbering_.startAt = n;
            else if (w == "pnf") {
                // Goes into the state of the numbering group, from which EndDestination takes the
                // marker's font.
                s.chr.font = n;
                s.codePage = FontCodePage(n);
            } else if (w == "pnfs") s.chr.halfPoints = n;
            else return false;
        } else {
            return false;
        }
        return true;
    }

    // The destination a group's first control word opens; false for a word that opens none.
    bool Destination(std::string_view w, bool starred) {
        TState& s = State();
        // The word must fit the destination around it: \listlevel, for example, opens a level only
        // inside a list.
        const TDest outer = s.dest;
        if (w == "fonttbl") s.dest = TDest::FontTable;
        else if (w == "colortbl") s.dest = TDest::ColorTable;
        else if (w == "stylesheet") s.dest = TDest::StyleSheet;
        else if (w == "listtable") s.dest = TDest::ListTable;
        else if (w == "listoverridetable") s.dest = TDest::ListOverrideTable;
        else if (w == "list" && outer == TDest::ListTable) {
            s.dest = TDest::List;
            list_ = TListDef{};
        } else if (w == "listlevel" && outer == TDest::List) {
            s.dest = TDest::ListLevel;
            // A level starts from clean formats. Its \f, \li and \fi then collect in this group's
            // state and are picked up when the group closes.
            s.chr = TCharFormat{deff_};
            s.para = TParaFormat{};
            level_ = TListLevelDef{};
        } else if (w == "leveltext" && outer == TDest::ListLevel) {
            s.dest = TDest::LevelText;
            levelText_.clear();
        } else if (w == "levelnumbers" && outer == TDest::ListLevel) {
            s.dest = TDest::LevelNumbers;
        } else if (w == "listoverride" && outer == TDest::ListOverrideTable) {
            s.dest = TDest::ListOverride;
            // 0 stands for a number not given. Marker looks up overrides for positive numbers, so
            // one stored under 0 is not used.
            overrideId_ = 0;
            overrideLs_ = 0;
        } else if (w == "pn" && outer == TDest::Body) {
            s.dest = TDest::Numbering;
            numbering_ = TListLevelDef{};
            numbering_.nfc = 0;
            numberingBefore_.clear();
            numberingAfter_.clear();
        } else if ((w == "pntxtb" || w == "pntxta") && outer == TDest::Numbering) {
            s.dest = TDest::NumberingText;
            numberingText_.clear();
            numberingTextAfter_ = w == "pntxta";
        } else if (w == "pict" && outer == TDest::Body) {
            s.dest = TDest::Picture;
            picture_ = TPicture{};
        } else if (w == "shppict" && starred && outer == TDest::Body) {
            // The picture of a shape, read as a picture; its older stand-in is passed over.
        } else if (w == "s" && outer == TDest::StyleSheet) {
            s.dest = TDest::StyleEntry;
            s.chr = TCharFormat{deff_};
            s.para = TParaFormat{};
            styleNo_ = -1;
            // Answering false sends the word on through Word to ApplyStyle, which stores n in
            // styleNo_; until then -1 marks the entry as having no number.
            return false;  // the word is the style's number as well
        } else if (outer == TDest::FontTable && w == "f") {
            // SetFont takes the number of the font entry from here.
            return false;
        } else if (outer == TDest::StyleSheet && !starred) {
            // An entry of the sheet without a number is the paragraph style 0.
            s.dest = TDest::StyleEntry;
            s.chr = TCharFormat{deff_};
            s.para = TParaFormat{};
            styleNo_ = 0;
            // The first word of such an entry is itself formatting and must still be applied.
            // Starred entries do not come here; Word skips them whole.
            return false;
        } else if (w == "info" || w == "header" || w == "headerl" || w == "headerr" || w == "headerf" ||
                   w == "footer" || w == "footerl" || w == "footerr" || w == "footerf" || w == "footnote" ||
                   w == "annotation" || w == "listtext" || w == "pntext" || w == "nonshppict" || w == "filetbl" ||
                   w == "revtbl" || w == "listname" || w == "xe" || w == "tc" || w == "txe" || w == "author" ||
                   w == "operator" || w == "title" || w == "subject" || w == "comment" || w == "keywords") {
            // Text that does not belong to the body. \listtext and \pntext hold a ready-made
            // marker, which would show twice beside the marker item built by Marker.
            s.dest = TDest::Skip;
        } else {
            return false;
        }
        return true;
    }

    void EndDestination(const TState& closed) {
        const TDest parent = states_.empty() ? TDest::Skip : State().dest;
        // Only the group that opened a destination finishes it. An inner group has the same
        // destination as its parent and leaves here.
        if (closed.dest == parent) return;
        switch (closed.dest) {
            case TDest::StyleEntry:
                if (styleNo_ >= 0) styles_[styleNo_] = {closed.chr, closed.para};
                break;
            case TDest::ListLevel:
                // The level's format is what was in effect when its group closed, with \li and \fi
                // giving the indents.
                level_.chr = closed.chr;
                level_.left = closed.para.left;
                level_.first = closed.para.first;
                // Levels after the ninth are dropped, matching the limit of 0 to 8 that \ilvl is
                // held to.
                if (list_.levels.size() < 9) list_.levels.push_back(level_);
                break;
            // This group closes before the level around it, so the text is in level_ by the time
            // the level is stored.
            case TDest::LevelText: level_.text = levelText_; break;
            case TDest::List: lists_[list_.id] = list_; break;
            case TDest::ListOverride: overrides_[overrideLs_] = overrideId_; break;
            case TDest::NumberingText: (numberingTextAfter_ ? numberingAfter_ : numberingBefore_) = numberingText_; break;
            case TDest::Numbering: {
                // The older numbering of a paragraph is a list of its own with one level.
                TListDef list;
                numbering_.chr = closed.chr;
                numbering_.left = closed.para.left;
                numbering_.first = closed.para.first;
                if (numbering_.nfc == 23) {
                    numbering_.text = numberingBefore_.empty() ? std::u16string(1, u'\x2022') : numberingBefore_;
                } else {
                    // The zero character stands for the counter of level 0, the one level this
                    // list has.
                    numbering_.text = numberingBefore_ + u'\0' + numberingAfter_;
                }
                // Puts the count in front, as ListStyle expects. With "." as the text after, the
                // text is a zero and a dot, the count 2, and the format string becomes "%s.".
                numbering_.text.insert(numbering_.text.begin(), static_cast<char16_t>(numbering_.text.size()));
                list.levels.push_back(numbering_);
                numberingLists_.push_back(list);
                // Stored in the parent, the body group, so it holds for the paragraph and those
                // after it until \pard resets the format.
                State().para.pn = static_cast<int32_t>(numberingLists_.size()) - 1;
                break;
            }
            case TDest::Picture: EndPicture(); break;
            default: break;
        }
    }

    void SetFont(int32_t n) {
        TState& s = State();
        if (s.dest == TDest::FontTable) {
            fontNo_ = n;
            fontName_.clear();
            return;
        }
        s.chr.font = n;
        // The bytes that follow are in the character set of this font, so the code page has to
        // change with it.
        s.codePage = FontCodePage(n);
    }

    int FontCodePage(int32_t font) const {
        const auto cp = fontCodePages_.find(font);
        return cp != fontCodePages_.end() ? cp->second : defaultCodePage_;
    }

    void ApplyStyle(int32_t n) {
        TState& s = State();
        if (s.dest == TDest::StyleEntry) {
            styleNo_ = n;
            return;
        }
        const auto found = styles_.find(n);
        if (found == styles_.end()) return;
        // The style replaces the whole paragraph format, but \intbl may have come before \s;
        // losing it would throw the paragraph out of its cell.
        const bool inTable = s.para.inTable;
        s.chr = found->second.first;
        s.para = found->second.second;
        s.para.inTable = s.para.inTable || inTable;
    }

    void Unicode(int32_t n) {
        // The parameter is a signed 16-bit number, so characters from 0x8000 up come as negative:
        // -3913 + 65536 = 61623, which is 0xF0B7.
        if (n < 0) n += 65536;
        Char(n >= 0 && n <= 0xFFFF ? static_cast<char16_t>(n) : u'\xFFFD');
        ucSkip_ = State().uc;
    }

    void Tab() {
        if (Dest() != TDest::Body) return;
        // The text before the tab must become an item first, or it would land behind it.
        FlushRun();
        auto tab = std::make_unique<TRVTabItemInfo>();
        tab->SetTextStyleNo(TextStyle(State().chr));
        Append(std::move(tab));
    }

    void Break(bool page) {
        if (Dest() != TDest::Body) return;
        FlushRun();
        if (!page) {
            // Only remembered: Append gives it to the next item as BR, and EndParagraph adds an
            // empty item when none follows.
            lineBreak_ = true;
            return;
        }
        // A page break begins the next paragraph.
        if (!paraItems_.empty()) EndParagraph(State().para.inTable);
        pageBreak_ = true;
    }

    // ---- paragraphs

    void Paragraph() {
        if (Dest() != TDest::Body) return;
        FlushRun();
        EndParagraph(State().para.inTable);
    }

    // Ends the paragraph read so far in the format now in effect, in the cell being read or in the
    // body (which first takes the table read before it).
    void EndParagraph(bool inTable) {
        // Callers reach this with a run still open, for instance at \cell; without the flush its
        // text would fall into the next paragraph.
        FlushRun();
        const TParaFormat& para = State().para;
        const int32_t paraNo = ParaStyle(para);
        // An empty paragraph needs an item to exist at all, and a \line at the very end needs one
        // to stand on the new line.
        if (paraItems_.empty() || lineBreak_) {
            auto empty = CreateTextItem(items_);
            empty->StyleNo = TextStyle(State().chr);
            Append(std::move(empty));
        }
        if (inTable && paraItems_.front()->PageBreakBefore) {
            // A page break before a table's first paragraph is the table's.
            paraItems_.front()->PageBreakBefore = false;
            // Counts only before anything of the table was read; a page break further inside the
            // table is dropped.
            if (rows_.empty() && rowCells_.empty() && cellItems_.empty()) tableBreak_ = true;
        }
        TItems body;
        TItems& to = inTable ? cellItems_ : body;
        if (!inTable) {
            // Cells left without a \row are closed as a row, and the table goes into the list
            // before this paragraph, which keeps the document's order.
            if (!rowCells_.empty()) EndRow();
            BuildTable();
        }
        bool firstOfPara = true;
        if (auto marker = Marker(para)) {
            marker->ParaNo = paraNo;
            // The marker becomes the paragraph's first item, so the page break moves to it and the
            // text items continue its line.
            marker->PageBreakBefore = paraItems_.front()->PageBreakBefore;
            paraItems_.front()->PageBreakBefore = false;
            to.push_back(std::move(marker));
            firstOfPara = false;
        }
        for (auto& item : paraItems_) {
            item->ParaNo = paraNo;
            item->SameAsPrev = !firstOfPara;
            firstOfPara = false;
            to.push_back(std::move(item));
        }
        paraItems_.clear();
        for (auto& item : body) items_.AddItem(std::move(item));
    }

    // ---- styles

    int32_t TextStyle(const TCharFormat& chr) {
        // Three steps: the cache by RTF format, an equal style in the sheet, a new style. Two
        // formats that give the same font therefore share one style.
        const auto cached = textStyles_.find(chr);
        if (cached != textStyles_.end()) return cached->second;
        TFontInfo font = FontOf(chr);
        int32_t index = style_.FindSuchStyle(0, font);
        if (index < 0) {
            font.Standard = false;
            style_.TextStyles.push_back(font);
            index = static_cast<int32_t>(style_.TextStyles.size()) - 1;
        }
        textStyles_.emplace(chr, index);
        return index;
    }

    TFontInfo FontOf(const TCharFormat& chr) const {
        TFontInfo font;
        const auto name = fontNames_.find(chr.font < 0 ? deff_ : chr.font);
        // A font number missing from the font table leaves the default name of TFontInfo.
        if (name != fontNames_.end() && !name->second.empty()) font.FontName = name->second;
        // Half-points are rounded up to whole points: 21 gives (21 + 1) / 2 = 11, while 24 gives
        // 12.
        font.Size = std::clamp((chr.halfPoints + 1) / 2, 1, 1638);
        font.Style[kiv::fsBold] = chr.bold;
        font.Style[kiv::fsItalic] = chr.italic;
        font.Style[kiv::fsUnderline] = chr.underline;
        font.Style[kiv::fsStrikeOut] = chr.strike;
        font.Color = Color(chr.color).value_or(clWindowText);
        font.BackColor = chr.backColor >= 0 ? Color(chr.backColor).value_or(clNone) : clNone;
        font.SubSuperScriptType = chr.script;
        return font;
    }

    int32_t ParaStyle(TParaFormat para) {
        // Works on a copy, so paragraphs that differ only in their list or table fields share one
        // style and one cache entry.
        para.inTable = false;
        para.ls = 0;
        para.level = 0;
        para.pn = -1;
        const auto cached = paraStyles_.find(para);
        if (cached != paraStyles_.end()) return cached->second;
        TParaInfo info;
        info.Alignment = para.align;
        info.LeftIndent = TwipsToPixels(para.left);
        info.RightIndent = TwipsToPixels(para.right);
        info.FirstIndent = TwipsToPixels(para.first);
        info.SpaceBefore = TwipsToPixels(para.before);
        info.SpaceAfter = TwipsToPixels(para.after);
        if (para.lineSpacing != 0 && para.lineMultiple) {
            info.LineSpacingType = rvlsPercent;
            // 240 is single spacing, so 360 gives 150 percent. The 64-bit step keeps the sign
            // change and the product in range.
            info.LineSpacing = static_cast<int32_t>(std::abs(int64_t{para.lineSpacing}) * 100 / 240);
        } else if (para.lineSpacing > 0) {
            info.LineSpacingType = rvlsLineHeightAtLeast;
            info.LineSpacing = TwipsToPixels(para.lineSpacing);
        } else if (para.lineSpacing < 0) {
            // A negative value means an exact height: -300 twips become 20 pixels. A positive one
            // without \slmult1 is a minimum.
            info.LineSpacingType = rvlsLineHeightExact;
            info.LineSpacing = TwipsToPixels(-int64_t{para.lineSpacing});
        }
        int32_t index = style_.FindSuchStyle(0, info);
        if (index < 0) {
            info.Standard = false;
            style_.ParaStyles.push_back(info);
            index = static_cast<int32_t>(style_.ParaStyles.size()) - 1;
        }
        paraStyles_.emplace(para, index);
        return index;
    }

    std::optional<TColor> Color(int32_t index) const {
        // Index 0 is the automatic colour. It and an index outside the table give nothing, and
        // callers put their own default in its place.
        if (index <= 0 || static_cast<size_t>(index) >= colors_.size()) return std::nullopt;
        return colors_[static_cast<size_t>(index)];
    }

    // ---- lists

    std::unique_ptr<TCustomRVItemInfo> Marker(const TParaFormat& para) {
        const TListDef* def = nullptr;
        int32_t key = 0;
        if (para.ls > 0) {
            const auto over = overrides_.find(para.ls);
            const auto list = lists_.find(over != overrides_.end() ? over->second : 0);
            // An unknown override, a missing list or a list without levels makes this an ordinary
            // paragraph.
            if (over == overrides_.end() || list == lists_.end() || list->second.levels.empty()) return nullptr;
            def = &list->second;
            key = para.ls;
        } else if (para.pn >= 0) {
            def = &numberingLists_[static_cast<size_t>(para.pn)];
            // Older lists get negative keys, index 0 becoming -1 and index 1 becoming -2, so they
            // cannot meet the positive \ls numbers in listStyles_.
            key = -1 - para.pn;
        } else {
            return nullptr;
        }
        auto found = listStyles_.find(key);
        // The list style is made when a paragraph first needs it, so lists defined but not used
        // add nothing to the sheet.
        if (found == listStyles_.end()) found = listStyles_.emplace(key, ListStyle(*def)).first;
        // A paragraph may name a deeper level than the list defines; it then takes the deepest one
        // there is.
        const int32_t level = std::min(para.level, static_cast<int32_t>(def->levels.size()) - 1);
        return std::make_unique<TRVMarkerItemInfo>(found->second, level,
                                                   def->levels[static_cast<size_t>(level)].startAt, false);
    }

    // The sheet's list style for the list: an equal one reused, else a new one.
    int32_t ListStyle(const TListDef& def) {
        TRVListInfo info;
        for (size_t l = 0; l < def.levels.size(); ++l) {
            const TListLevelDef& d = def.levels[l];
            TRVListLevel level;
            switch (d.nfc) {
                case 1: level.ListType = rvlstUpperRoman; break;
                case 2: level.ListType = rvlstLowerRoman; break;
                case 3: level.ListType = rvlstUpperAlpha; break;
                case 4: level.ListType = rvlstLowerAlpha; break;
                case 23:
                case 255: level.ListType = rvlstBullet; break;
                default: level.ListType = rvlstDecimal; break;
            }
            // The first character counts the characters of the text; those below 10 are the
            // numbers of the levels whose counters stand there.
            const size_t count = d.text.empty() ? 0 : std::min<size_t>(d.text[0], d.text.size() - 1);
            std::u16string literal;
            for (size_t i = 1; i <= count; ++i) {
                const char16_t c = d.text[i];
                if (c < 10 && level.ListType != rvlstBullet) {
                    // The literal text gathered so far is written before the placeholder, so that
                    // both keep their order.
                    level.FormatString += kiv::platform::Utf16ToUtf8(literal);
                    literal.clear();
                    // The level's own counter is "%s", another level's is "%" with its number. At
                    // level 1 the text 0 . 1 (count 3) becomes "%0:s.%s".
                    level.FormatString += c == l ? std::string("%s") : "%" + std::to_string(int(c)) + ":s";
                } else if (c >= 0xF020 && c <= 0xF0FF) {
                    // A symbol font's character as a word processor gives it: its byte.
                    literal += static_cast<char16_t>(c - 0xF000);
                } else if (c >= 0x20) {
                    literal += c;
                }
            }
            level.FormatString += kiv::platform::Utf16ToUtf8(literal);
            level.StartFrom = d.startAt;
            level.LeftIndent = TwipsToPixels(d.left);
            // The first-line indent is relative to the left indent: 720 and -360 twips put the
            // marker at 24 pixels and the text at 48.
            level.MarkerIndent = TwipsToPixels(int64_t{d.left} + d.first);
            const TFontInfo font = FontOf(d.chr);
            level.Font.Name = font.FontName;
            level.Font.Size = font.Size;
            level.Font.Style = font.Style;
            level.Font.Color = font.Color;
            info.Levels.push_back(level);
        }
        for (size_t i = 0; i < style_.ListStyles.size(); ++i)
            if (SameLevels(style_.ListStyles[i].Levels, info.Levels)) return static_cast<int32_t>(i);
        info.Standard = false;
        style_.ListStyles.push_back(info);
        return static_cast<int32_t>(style_.ListStyles.size()) - 1;
    }

    // Compares what ListStyle fills in. A field filled there but left out here would make two
    // different lists share a style. Lists with different numbers of levels are unequal.
    static bool SameLevels(const std::vector<TRVListLevel>& a, const std::vector<TRVListLevel>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TRVListLevel& x, const TRVListLevel& y) {
            return std::tie(x.ListType, x.FormatString, x.StartFrom, x.MarkerIndent, x.LeftIndent, x.Font.Name,
                            x.Font.Size, x.Font.Color) == std::tie(y.ListType, y.FormatString, y.StartFrom,
                                                                   y.MarkerIndent, y.LeftIndent, y.Font.Name,
                                                                   y.Font.Size, y.Font.Color) &&
                   x.Font.Style == y.Font.Style;
        });
    }

    // ---- tables

    void RowDefinition() {
        // Starts the definitions afresh at \trowd. EndRow leaves them in place, so a row without
        // its own \trowd is read with those of the row before.
        rowDefs_.clear();
        tableShading_ = -1;
        cellDef_ = TCellDef{};
        tableBorders_ = {};
        border_ = nullptr;
    }

    void CellX(int32_t right) {
        if (rowDefs_.size() >= kRtClipMaxTableCols) throw TStop{rtfTableTooLarge};
        // The words of a cell's definition come before its \cellx, so this word closes the
        // definition, and what follows belongs to the next cell.
        cellDef_.right = right;
        rowDefs_.push_back(cellDef_);
        cellDef_ = TCellDef{};
        // The side may have been one of the cell just finished; without a new choice border words
        // must not reach the next cell.
        border_ = nullptr;
    }

    // Border words change the side chosen last by a \clbrdr or \trbrdr word. With no side chosen
    // they do nothing.
    template <class F>
    void SetBorder(F set) {
        if (border_) set(*border_);
    }

    void Cell() {
        if (Dest() != TDest::Body) return;
        FlushRun();
        // A cell gets at least one paragraph, even an empty one. When \par came right before
        // \cell, the text is already in cellItems_ and no blank paragraph is added.
        if (!paraItems_.empty() || cellItems_.empty()) EndParagraph(true);
        if (rowCells_.size() >= kRtClipMaxTableCols) throw TStop{rtfTableTooLarge};
        // Counts over the whole document, not per table, as cellCount_ is not reset.
        if (++cellCount_ > kRtClipMaxTableCells) throw TStop{rtfTableTooLarge};
        rowCells_.push_back(std::move(cellItems_));
        cellItems_.clear();
    }

    void EndRow() {
        if (Dest() == TDest::Skip) return;
        FlushRun();
        if (!paraItems_.empty()) EndParagraph(true);
        // Text after the last \cell of a row is kept as one more cell.
        if (!cellItems_.empty()) Cell();
        if (rowCells_.empty()) return;
        if (rows_.size() >= kRtClipMaxTableRows) throw TStop{rtfTableTooLarge};
        // The definitions are copied because the next row may reuse them; the contents are moved.
        rows_.push_back(TRow{rowDefs_, std::move(rowCells_)});
        rowCells_.clear();
        // Outer borders and shading of the table are those of its first row.
        if (rows_.size() == 1) table_ = {tableBorders_, tableShading_};
    }

    // The rows read become a table of the body: its columns are the cells' right edges of all its
    // rows, a cell spans the columns between its left and right edges, cells merged across join
    // the cell before them and cells merged down the cell above them.
    void BuildTable() {
        if (rows_.empty()) return;
        // A copy that is filled up and adjusted below. The spans point into it, so it must not
        // change once they are made.
        std::vector<std::vector<TCellDef>> defs(rows_.size());
        std::vector<int32_t> edges;
        for (size_t r = 0; r < rows_.size(); ++r) {
            defs[r] = rows_[r].defs;
            int32_t last = defs[r].empty() ? 0 : defs[r].back().right;
            while (defs[r].size() < rows_[r].cells.size()) {
                TCellDef extra;
                // A cell without a definition gets a column 1440 twips (one inch) wide after the
                // last edge.
                extra.right = last = last + 1440;
                defs[r].push_back(extra);
            }
            int32_t prev = INT32_MIN;
            for (TCellDef& d : defs[r]) {
                // Forces the edges of a row to rise, so no cell ends up without a column: 1000,
                // 1000 becomes 1000, 1001.
                d.right = std::max(d.right, prev == INT32_MIN ? d.right : prev + 1);
                prev = d.right;
                edges.push_back(d.right);
            }
        }
        // Each distinct edge of any row ends one column. Rows with edges 1000, 3000 and 2000, 3000
        // give three columns; the second cell of the first row and the first cell of the second
        // row span two.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        if (edges.size() > kRtClipMaxTableCols) throw TStop{rtfTableTooLarge};
        const size_t cols = std::max<size_t>(edges.size(), 1);
        const size_t rows = rows_.size();
        // Tested before the table is made, because a few irregular rows can give far more
        // positions than cells were read.
        if (rows * cols > kRtClipMaxTableCells) throw TStop{rtfTableTooLarge};

        auto table = std::make_unique<TRVTableItemInfo>(rows, cols, &style_);
        // A cell of the finished table with its extent. It grows as merged cells join it, and def
        // is the definition of its first cell.
        struct TSpan {
            size_t row, col, rows, cols;
            const TCellDef* def;
        };
        std::vector<TSpan> spans;
        // The span that holds each position, as an index into spans; -1 none.
        std::vector<std::vector<int>> at(rows, std::vector<int>(cols, -1));
        int32_t cellBorder = 0;
        std::optional<TColor> borderColor;
        for (size_t r = 0; r < rows; ++r) {
            size_t col = 0;
            int previous = -1;
            for (size_t i = 0; i < defs[r].size() && col < cols; ++i) {
                const TCellDef& d = defs[r][i];
                // The edge is found exactly, since the edges of all cells were collected above.
                const size_t end = static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), d.right) - edges.begin());
                const size_t width = end >= col ? end - col + 1 : 1;
                int owner = -1;
                if (d.hMerged && previous >= 0 && spans[static_cast<size_t>(previous)].row == r) {
                    owner = previous;
                    spans[static_cast<size_t>(owner)].cols += width;
                } else if (d.vMerged && r > 0 && at[r - 1][col] >= 0) {
                    TSpan& above = spans[static_cast<size_t>(at[r - 1][col])];
                    // Joins the cell above only if it starts in the same column, is equally wide
                    // and reaches the row just before. Otherwise the cell stays on its own, which
                    // keeps the spans rectangular.
                    if (above.col == col && above.cols == width && above.row + above.rows == r) {
                        owner = at[r - 1][col];
                        ++above.rows;
                    }
                }
                if (owner < 0) {
                    spans.push_back({r, col, 1, width, &d});
                    owner = static_cast<int>(spans.size()) - 1;
                }
                for (size_t c = col; c < col + width && c < cols; ++c) at[r][c] = owner;
                // The content goes to the position's own cell; merging takes it into the owner's.
                if (i < rows_[r].cells.size()) {
                    TRVTableCellData& cell = *table->Cell(r, col);
                    for (auto& item : rows_[r].cells[i]) cell.AddItem(std::move(item));
                }
                for (const TBorder& b : d.borders)
                    if (b.present) {
                        // The table has one width for its cell borders: the widest found, and at
                        // least 1 pixel for a border that is present.
                        cellBorder = std::max(cellBorder, std::max(TwipsToPixels(b.width), 1));
                        if (!borderColor) borderColor = Color(b.color).value_or(clNone);
                    }
                previous = owner;
                col += width;
            }
        }
        for (const TSpan& span : spans) {
            TRVTableCellData& cell = *table->Cell(span.row, span.col);
            const TCellDef& d = *span.def;
            cell.Color = d.shading > 0 ? Color(d.shading).value_or(clNone) : clNone;
            cell.VAlign = d.valign;
            const int32_t left = span.col == 0 ? 0 : edges[span.col - 1];
            const int32_t right = edges[std::min(span.col + span.cols, cols) - 1];
            // Type 3 takes the stated width and type 1 leaves it automatic; otherwise the edges
            // decide: from 1000 to 3000 are 2000 twips, 133 pixels.
            cell.BestWidth = d.widthType == 3   ? TwipsToPixels(d.width)
                             : d.widthType == 1 ? 0
                                                : TwipsToPixels(int64_t{right} - left);
            if (cellBorder > 0) {
                cell.VisibleBorders = {d.borders[0].present, d.borders[1].present, d.borders[2].present,
                                       d.borders[3].present};
                for (const TBorder& b : d.borders)
                    if (b.present && Color(b.color).value_or(clNone) != *borderColor) {
                        // The first border colour met is the table's; a cell stores its own only
                        // where one of its borders differs from it.
                        cell.BorderColor = Color(b.color).value_or(clNone);
                        break;
                    }
            }
        }
        // Merging comes after contents and properties are placed, since a covered position no
        // longer has a cell to put them in. The column span is passed before the row span.
        for (const TSpan& span : spans)
            if (span.rows > 1 || span.cols > 1)
                table->MergeCells(static_cast<int>(span.row), static_cast<int>(span.col), static_cast<int>(span.cols),
                                  static_cast<int>(span.rows), true);
        for (size_t r = 0; r < rows; ++r)
            for (size_t c = 0; c < cols; ++c)
                if (TRVTableCellData* cell = table->Cell(r, c); cell && cell->ItemCount() == 0) {
                    // Positions that no cell of a short row reached are still empty here and get
                    // an item, so that no cell's list is without one.
                    auto empty = CreateTextItem(items_);
                    empty->StyleNo = TextStyle(TCharFormat{deff_});
                    empty->ParaNo = ParaStyle(TParaFormat{});
                    cell->AddItem(std::move(empty));
                }
        table->CellBorderWidth = cellBorder;
        table->CellBorderColor = borderColor.value_or(clNone);
        table->Color = table_.shading > 0 ? Color(table_.shading).value_or(clNone) : clNone;
        int32_t outer = 0;
        for (const TBorder& b : table_.borders)
            if (b.present) outer = std::max(outer, std::max(TwipsToPixels(b.width), 1));
        table->BorderWidth = outer;
        table->ParaNo = ParaStyle(TParaFormat{});
        table->PageBreakBefore = tableBreak_;
        tableBreak_ = false;
        // Without this the next body paragraph would build the same table again.
        rows_.clear();
        items_.AddItem(std::move(table));
    }

    // ---- pictures

    struct TPicture {
        bool known = false;
        int32_t w = 0, h = 0, goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
        std::string data;
        // The first digit of a pair while the second is awaited; -1 between pairs.
        int nibble = -1;
        bool bad = false;
    };

    void PictureByte(uint8_t byte) {
        if (byte == ' ' || byte == '\t') return;
        const int digit = HexDigit(static_cast<char>(byte));
        if (digit < 0) {
            // Only marked here; the reading stops with an error when the picture's group closes.
            picture_.bad = true;
            return;
        }
        if (picture_.nibble < 0) {
            picture_.nibble = digit;
        } else {
            picture_.data += static_cast<char>(picture_.nibble * 16 + digit);
            picture_.nibble = -1;
        }
    }

    static int32_t Side(int32_t goal, int32_t own, int32_t scale) {
        // The wanted size in twips is preferred to the picture's own: 1500 twips are 100 pixels,
        // and a scale of 50 percent makes them 50.
        const int64_t side = goal > 0 ? TwipsToPixels(goal) : own;
        return static_cast<int32_t>(std::clamp<int64_t>(side * std::clamp(scale, 1, 10000) / 100, 0,
                                                        kRtClipMaxPictureSide));
    }

    void EndPicture() {
        // A digit still waiting means an odd number of digits, so the data is cut off and refused
        // like data with a wrong character.
        if (picture_.bad || picture_.nibble >= 0) throw TStop{rtfBadPicture};
        if (!picture_.known || picture_.data.empty()) return;
        // Text read before the picture must become an item first to stay in front of it.
        FlushRun();
        auto item = std::make_unique<TRVGraphicItemInfo>();
        item->Image.assign(picture_.data.begin(), picture_.data.end());
        const int32_t w = Side(picture_.goalW, picture_.w, picture_.scaleX);
        const int32_t h = Side(picture_.goalH, picture_.h, picture_.scaleY);
        // A size is recorded when both sides are known; one side alone would distort the picture.
        if (w > 0 && h > 0) {
            item->SetExtraIntProperty(rvepImageWidth, w);
            item->SetExtraIntProperty(rvepImageHeight, h);
        }
        item->StyleNo = rvsPicture;
        picture_ = TPicture{};
        Append(std::move(item));
    }

    std::string_view in_;
    size_t pos_ = 0;
    TCustomRVData& items_;
    TRVStyle& style_;
    // The open groups, the document's own first. Empty only before the first brace.
    std::vector<TState> states_;
    bool destPending_ = false;
    bool starred_ = false;
    int32_t ucSkip_ = 0;

    int defaultCodePage_ = 1251;
    int32_t deff_ = 0;
    std::map<int32_t, std::string> fontNames_;
    std::map<int32_t, int> fontCodePages_;
    int32_t fontNo_ = 0;
    std::u16string fontName_;
    std::vector<std::optional<TColor>> colors_;
    TColor color_ = 0;
    bool colorSet_ = false;
    std::map<int32_t, std::pair<TCharFormat, TParaFormat>> styles_;
    int32_t styleNo_ = -1;

    // A paragraph's \ls number leads through overrides_ to a list id, and through lists_ to the
    // definition.
    std::map<int32_t, TListDef> lists_;
    std::map<int32_t, int32_t> overrides_;
    TListDef list_;
    TListLevelDef level_;
    std::u16string levelText_;
    int32_t overrideId_ = 0, overrideLs_ = 0;
    std::vector<TListDef> numberingLists_;
    TListLevelDef numbering_;
    std::u16string numberingText_, numberingBefore_, numberingAfter_;
    bool numberingTextAfter_ = false;
    std::map<int32_t, int32_t> listStyles_;

    // Caches of this one reading, from an RTF format to an index in the sheet. They rely on styles
    // being added at the end, which leaves earlier indexes valid.
    std::map<TCharFormat, int32_t> textStyles_;
    std::map<TParaFormat, int32_t> paraStyles_;

    std::u16string run_;
    TCharFormat runFormat_;
    // Items of the paragraph being read. Their ParaNo is set when it ends, since formatting words
    // may still come up to its \par.
    TItems paraItems_;
    bool lineBreak_ = false;
    bool pageBreak_ = false;
    bool tableBreak_ = false;

    std::vector<TCellDef> rowDefs_;
    TCellDef cellDef_;
    // Points into cellDef_ or tableBorders_, or is null. It is cleared whenever cellDef_ is
    // replaced.
    TBorder* border_ = nullptr;
    std::array<TBorder, 4> tableBorders_{};
    int32_t tableShading_ = -1;
    struct {
        std::array<TBorder, 4> borders{};
        int32_t shading = -1;
    } table_;
    // Finished paragraphs of the open cell, then the finished cells of the open row, then the
    // finished rows of the open table.
    TItems cellItems_;
    std::vector<TItems> rowCells_;
    std::vector<TRow> rows_;
    size_t cellCount_ = 0;

    TPicture picture_;
};

}  // namespace

// Items are added behind those already in the list, and the code tells whether reading reached the
// end of the document's group. On a fault in the text, what was read before it has already been
// added.
int ReadRtf(std::string_view rtf, TCustomRVData& items, TRVStyle& style) {
    return TRtfParser(rtf, items, style).Run();
}

}  // namespace pagora::rt
