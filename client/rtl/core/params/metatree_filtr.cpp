/*
 * Builds the list of node types by matching the constructors on each page against the constructors
 * of each type, then adds the types that have none. FillNodeTypesFromIni does the work and skips
 * types already listed; TMetedataFilter::FillAll keeps just the ids of its result as the filter.
 */
#include "rtl/core/params/metatree_filtr.h"

#include <algorithm>

#include "rtl/core/nodes/NodeTypeLists.h"
#include "rtl/intf/script/runtime_intf.h"

namespace kiv {

namespace {

bool HasConstructor(const TNodeTypeRec& type, int32_t constructorId) {
    // The count is clamped to the array, so a wrong one cannot run past its end: with 4 places, a
    // count of 9 searches 4 and a count of -1 searches none.
    const auto n =
        static_cast<size_t>(std::clamp<int32_t>(type.ConstrCount, 0, static_cast<int32_t>(type.Constructors.size())));
    return std::find(type.Constructors.begin(), type.Constructors.begin() + static_cast<std::ptrdiff_t>(n),
                     constructorId) != type.Constructors.begin() + static_cast<std::ptrdiff_t>(n);
}

bool Listed(const TNodeTypesInfo& info, int32_t id) {
    return std::any_of(info.begin(), info.end(), [id](const TNodeTypeInfoRec& r) { return r.NodeType == id; });
}

void Append(TNodeTypesInfo& info, const TNodeTypeRec& type) { info.push_back({type.Id, type.Title, type.Image, true}); }

}  // namespace

void FillNodeTypesFromIni(IKivoraKernel* kernel, TNodeTypesInfo& info, bool constructorsOnly, bool withType1) {
    // Cleared before the early returns, so a caller never keeps entries of an earlier call.
    info.clear();
    const auto provider = GetKernelModule<IIniInfoProvider>(kernel, "metabase");
    if (!provider) return;
    TNodeTypeList* types = provider->GetNodeTypes();
    TConstrPageList* pages = provider->GetConstrPages();
    TNodeConstructorList* constructors = provider->GetConstructors();
    if (!types) return;
    // Only this part needs pages and constructors; without them the types that have no
    // constructors are still listed below.
    if (pages && constructors) {
        for (int p = 0; p < pages->Count(); ++p) {
            const TConstrPage& page = *pages->Get(p);
            const auto n = static_cast<size_t>(
                std::clamp<int32_t>(page.ConstrCount, 0, static_cast<int32_t>(page.Constructors.size())));
            std::vector<TShortNodeTypeRec> found;
            for (size_t c = 0; c < n; ++c) {
                const int32_t constructorId = page.Constructors[c];
                const TNodeConstructor* constructor = constructors->Get(constructorId);
                if (!constructor) continue;
                for (int32_t id = 0; id <= kMaxNodeTypeId; ++id) {
                    const TNodeTypeRec* type = types->GetByID(id);
                    // A type with several constructors on the page is found once for each of them.
                    // After the sort its best rating comes first, and Listed drops the rest.
                    if (type && HasConstructor(*type, constructorId)) found.push_back({id, constructor->Rating});
                }
            }
            // Stable, so that types of equal rating keep the order of their constructors on the page.
            std::stable_sort(found.begin(), found.end(), [](const TShortNodeTypeRec& a, const TShortNodeTypeRec& b) {
                // Must stay a strict comparison: with >= equal ratings would break the ordering
                // that stable_sort requires.
                return a.rating > b.rating;
            });
            for (const TShortNodeTypeRec& rec : found) {
                if (rec.id == 5 || (rec.id == 1 && !withType1) || Listed(info, rec.id)) continue;
                Append(info, *types->GetByID(rec.id));
            }
        }
    }
    if (constructorsOnly) return;
    for (int32_t id = 0; id <= kMaxNodeTypeId; ++id) {
        const TNodeTypeRec* type = types->GetByID(id);
        // No check for duplicates is needed: HasConstructor finds nothing in a type whose count is
        // 0, so the pages cannot have added it. Type 1 is taken here whatever withType1 says.
        if (type && type->ConstrCount == 0 && id != 5) Append(info, *type);
    }
}

void TMetedataFilter::FillAll(IKivoraKernel* kernel) {
    TNodeTypesInfo info;
    FillNodeTypesFromIni(kernel, info, false, true);
    // The old filter goes even when info came back empty, as it does without a kernel.
    filter.clear();
    for (const TNodeTypeInfoRec& rec : info) filter.push_back(rec.NodeType);
}

}  // namespace kiv
