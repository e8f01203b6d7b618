// The search of the metadata tree behind the find panel: the criteria the panel's controls give
// and the body of the server's search made from them, the two forms of its reply, the misspelt
// words of a node's content, and the node list of an export file. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kiv/tree/nodes/RqExecutor.h"
#include "rtl/intf/documents/document_intf.h"

namespace kiv {

// One node of a search reply and the server's hints about it.
struct TFoundedNode {
    double ID = 0;
    std::vector<std::string> Hints;  // UTF-8
    friend bool operator==(const TFoundedNode&, const TFoundedNode&) = default;
};

// What the find panel's controls say.
struct TFindCriteria {
    std::string Text;  // UTF-8; sent as Windows-1251, a character it lacks is refused
    bool ByName = true;
    bool ByContent = false;
    bool Strict = false;
    bool RegExp = false;
    bool FromCurrentNode = false;
    bool InTrash = false;
    bool OnlyFoundNodes = false;     // "По найденным узлам": the search runs over the listed rows
    std::vector<int32_t> NodeTypes;  // the checked rows of the node-type grid, in order
    bool BySize = false;
    int32_t SizeCompare = 1;  // the item of "не более", "не менее", "равно"
    std::string SizeText = "0";
    bool ByDate = false;
    int32_t DateKinds = 3;  // 1 creation, 2 content modification, 4 attribute modification
    double BeginDate = 0;
    double EndDate = 0;
};

// The search request's data of the criteria; rows are the ids listed now.
TFindNodeData MakeFindNodeData(const TFindCriteria& criteria, const std::vector<double>& rows);

// Sends the search from selectedID (the root unless the criteria start at the current node) and
// reads its reply into found. False, without asking the server, for a search over the listed rows
// when there are none; false too when nothing was found. The server's error is raised.
bool FindNodes(TRequestExecutor& requester, const TFindCriteria& criteria, const std::vector<double>& rows,
               double selectedID, std::vector<TFoundedNode>& found);

// A reply that begins with an item of tag 1 is a tagged stream of ids (tag 1) each followed by its
// hints (tag 68); any other is consecutive 8-byte ids, whose size must be a multiple of 8
// (TaggedReaderException otherwise).
std::vector<TFoundedNode> ReadFoundNodes(const std::vector<uint8_t>& reply);

// The words of the content that the checker rejects, in the content's order. The content is taken
// apart block by block: a block that reads as tagged items gives their data (items of at least 5
// bytes), a block that looks like text (Windows-1251) its words of at least 5 characters with at
// least 3 changes from one character to the next. Blocks are views of the content, never copies.
std::vector<std::string> CollectMisspelledWords(std::span<const uint8_t> content, ISpellChecker& checker);

// The find panel's stored settings: the topic "find_in_tree" of the user's configuration of kind
// configFindNodeInMetatree. Load takes the items in any order and keeps what it cannot apply as
// it was (a row beyond TypeChecks, a history index beyond the lines, an unknown count option, no
// date kind at all; counts are kept within 1 to 999); Store writes them in a fixed order, at most
// 16 history lines.
struct TFindInTreeSettings {
    static constexpr size_t kHistoryLines = 16;
    static constexpr int32_t kMaxCount = 999;
    enum TPeriod : int32_t { LastDays = 0, LastMonths = 1, Period = 2 };

    std::vector<std::string> History;  // UTF-8, top first
    int32_t HistoryIndex = -1;         // the chosen line; -1 for none
    int32_t Option = 0;                // the scope option, kept as read
    std::vector<bool> TypeChecks;      // one per row of the node-type grid; its size is the grid's
    int32_t SizeItem = 1;              // "не более", "не менее", "равно"
    int32_t Size = 0;
    TPeriod PeriodKind = LastDays;
    int32_t Days = 1;
    int32_t Months = 1;
    int32_t DateKinds = 3;  // checked: 1 creation, 2 content modification, 4 attribute modification
    double BeginDate = 0;
    double EndDate = 0;
    bool Floating = false;
    bool FromCurrentNode = false;
    bool SpellCheck = false;

    // A damaged topic raises TaggedReaderException; what was read before stays applied.
    void Load(const std::vector<uint8_t>& topic);
    std::vector<uint8_t> Store() const;
};

// The node ids of an export file's node list (the ".PexInfo" stream): its first item must be the
// signature ("Отсутствует сигнатура" otherwise), tag 8 gives the count (handed to progress first),
// each tag 2 is followed by a tag 151 id. progress is called with the count and the ids read so
// far; false stops the reading (the ids read stay). A damaged stream or an id that is no whole
// positive number raises "Неверный или неподдерживаемый формат pex-файла".
std::vector<double> ReadPexInfo(std::span<const uint8_t> info,
                                const std::function<bool(int32_t count, size_t read)>& progress = {});
// The same of the ".PexInfo" entry of the ZIP archive, read within the reader's limits; a file
// that is no archive with that entry raises "Неверный или неподдерживаемый формат pex-файла".
std::vector<double> ReadPexNodeIds(const std::string& fileName,
                                   const std::function<bool(int32_t count, size_t read)>& progress = {});

}  // namespace kiv
