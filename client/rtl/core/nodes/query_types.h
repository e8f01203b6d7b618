// What a search, query or server-side table node returns, read from its content: its root table,
// its parameters, its kind and its returned fields.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"

namespace kiv {

class TTaggedReader;

// The parameters a caller hands in to be filled (named apart from the parameter lists, which are
// a class of their own); reading them belongs to the parameters' own code.
class TSearchParamsLoader {
public:
    virtual ~TSearchParamsLoader() = default;
    virtual void Load(TTaggedReader& reader) = 0;
};

using TReturnedFieldContent = std::vector<uint8_t>;

struct TCommonSearchInfo {
    double rootTableId = 0;
    TSearchParamsLoader* params = nullptr;  // the caller's, or nil
    int32_t searchKind = -1;
    TReturnedFieldContent returnedFields;  // tagged content
    bool virtualPrimaryKey = true;
    int32_t nodeType = 0;
};

// The field identifiers of returned-fields content: the Integer of every item with tag 1.
class TReturnedFieldList {
public:
    void Load(TTaggedReader& reader);
    void LoadContent(std::span<const uint8_t> content);
    // True when the list is empty or holds the field.
    bool Exists(int32_t fieldId) const;
    const std::vector<int32_t>& Items() const { return items_; }

private:
    std::vector<int32_t> items_;
};

// The information of a node's content of that type; params is left as the caller set it. True
// when a root table and a kind were found (a server-side table answers at its root table).
bool DetermineCommonSearchInfo(std::span<const uint8_t> content, int32_t nodeType, TCommonSearchInfo& info);
// The same for a node of the session: false for a node the "metabase" component does not know
// and for nodes other than searches, server-side tables and queries; the node storage's error is
// raised.
bool DetermineCommonSearchInfo(IKivoraKernel* kernel, double nodeId, TCommonSearchInfo& info);

}  // namespace kiv
