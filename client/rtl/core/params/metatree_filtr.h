// The node types a metadata-node value may have (the filter that every parameter descriptor owns)
// and the list of node types in the order in which users create them, read from the ini
// environment of the "metabase" module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/intf/kernel/core_intf.h"
#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

struct TNodeTypeInfoRec {
    int32_t NodeType = 0;
    std::string NodeTitle;
    int32_t NodeImage = 0;
    bool NodeCheck = false;
};
using TNodeTypesInfo = std::vector<TNodeTypeInfoRec>;

struct TShortNodeTypeRec {
    int32_t id = 0;
    float rating = 0;
};

// The highest node type id.
inline constexpr int32_t kMaxNodeTypeId = 60;

// info becomes the node types reachable through the constructor pages, page by page, each page's
// by the rating of their constructors, highest first (equal ratings keep their order on the page);
// each type once, at its first place; never type 5, type 1 only withType1. Unless
// constructorsOnly, then every type without constructors but 5, in id order. Nothing without a
// kernel or a "metabase" module.
void FillNodeTypesFromIni(IKivoraKernel* kernel, TNodeTypesInfo& info, bool constructorsOnly, bool withType1);

// Reference counted; destroying one that still has references is an assertion failure.
class TMetedataFilter : public TImplements<TInterfacedObject, IMetedataFilter> {
public:
    void GetMetedataFilter(std::vector<int32_t>& ids) override { ids = filter; }
    void SetMetedataFilter(const std::vector<int32_t>& ids) override { filter = ids; }
    void FillAll(IKivoraKernel* kernel) override;

private:
    std::vector<int32_t> filter;
};

}  // namespace kiv
