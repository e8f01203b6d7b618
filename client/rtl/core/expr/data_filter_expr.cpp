/*
 * Reads and writes the elements of a data filter as tags, and keeps named filters on the server
 * through the kernel's session. Neighbouring elements can form a condition block, such as field,
 * comparison, argument, and ICondtionItem leads from an element to its block. Storing writes a
 * block header whenever the block changes along the element list; loading rebuilds the blocks from
 * those headers and refuses an element whose kind does not fit its place. The remaining functions
 * map data types and formats to ranges and set the elements' presentation flag.
 */
#include "rtl/core/expr/data_filter_expr.h"

#include <unordered_set>

#include "rtl/tools/errors/Bugs.h"
#include "rtl/tools/streams/ClipboardStream.h"
#include "rtl/tools/streams/TaggedIO.h"
#include "rtl/tools/network/kivnet.h"

namespace kiv {

namespace {

constexpr TBinTag tagElement = 1, tagBlockId = 2, tagBlockOperation = 3, tagEndBlock = 4, tagMarker = 5,
                  tagBlockRange = 6;

// Which kinds the item at index of a block may have: the field, the comparison, the argument
// (a value or a field); the range forms have two arguments around the field.
bool FitsBlock(const TDFEConditionBlock& block, int32_t index, TExprElementKind kind) {
    static constexpr int kArgument = -1;
    static constexpr int plain[] = {eekField, eekOperation, kArgument};
    static constexpr int range[] = {kArgument, eekOperation, eekField, eekOperation, kArgument};
    const int* layout = block.IsRangeForm() ? range : plain;
    const int32_t size = block.IsRangeForm() ? 5 : 3;
    // Also caps the block: a plain one refuses a fourth item at index 3, a range form a sixth at
    // index 5.
    if (index < 0 || index >= size) return false;
    return layout[index] == kArgument ? (kind == eekConst || kind == eekField) : layout[index] == kind;
}

[[noreturn]] void RaiseBlockItem(const TDFEConditionBlock& block, int32_t index, TExprElementKind kind) {
    throw TaggedReaderException("Invalid condition block item kind:" + std::to_string(kind) + " index:" +
                                std::to_string(index) + " block-operation:" + std::to_string(block.BlockOperation()));
}

}  // namespace

HRESULT TConditionItemBase::QueryInterface(const GUID& iid, void** out) noexcept {
    if (iid == ICondtionItem::IID || iid == IUnknown::IID) {
        *out = static_cast<ICondtionItem*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

namespace {
bool AnswerConditionItem(TConditionItemBase* item, const GUID& iid, void** out) {
    return item->QueryInterface(iid, out) == S_OK;
}
}  // namespace

bool TDFEField::GetInterface(const GUID& iid, void** out) { return AnswerConditionItem(this, iid, out); }
bool TDFEValue::GetInterface(const GUID& iid, void** out) { return AnswerConditionItem(this, iid, out); }
bool TDFEOperation::GetInterface(const GUID& iid, void** out) { return AnswerConditionItem(this, iid, out); }

// Reads the comparison from the other side, as when the argument stands before the field: 5 < x is
// x > 5. It mirrors and does not negate, so opLess becomes opMore and not opMoreEqual; operations
// without a mirror are returned as they are.
TUEOperation TDFEOperation::GetOperationKind() const {
    if (!reverseOperation) return FOperationKind;
    switch (FOperationKind) {
        case opLess: return opMore;
        case opMore: return opLess;
        case opLessEqual: return opMoreEqual;
        case opMoreEqual: return opLessEqual;
        default: return FOperationKind;
    }
}

// Null for a null element, for one that does not answer ICondtionItem and for one outside a block.
// The item pointer is borrowed and not released here.
TDFEConditionBlock* ConditionBlockOf(TBaseExprElement* element) {
    ICondtionItem* item = nullptr;
    if (!element || !element->GetInterface(ICondtionItem::IID, reinterpret_cast<void**>(&item)) || !item)
        return nullptr;
    return item->GetConditionElement();
}

// ---------------------------------------------------------------------------------------------

void TDFEConditionBlock::Store(TTaggedWriter&) { KIV_ASSERT(!"a condition block is stored by its filter"); }
void TDFEConditionBlock::Load(TTaggedReader&, bool) { KIV_ASSERT(!"a condition block is loaded by its filter"); }
void TDFEConditionBlock::LoadTag(TBinTag, TTaggedReader&) { KIV_ASSERT(!"a condition block is loaded by its filter"); }

std::string TDFEConditionBlock::TextPresentation() {
    std::string text;
    for (size_t i = 0; i < _items.size(); ++i) {
        if (i > 0) text += ' ';
        text += _items[i]->TextPresentation();
    }
    return text;
}

TBaseExprElement* TDFEConditionBlock::GetItem(int32_t index) const {
    return index >= 0 && index < GetCount() ? _items[static_cast<size_t>(index)] : nullptr;
}

// Writing past the end fills the gap with nulls: index 4 in an empty block gives five places, the
// first four null. A replaced element is not deleted here.
void TDFEConditionBlock::SetItem(int32_t index, TBaseExprElement* element) {
    if (index < 0) return;
    if (index >= GetCount()) _items.resize(static_cast<size_t>(index) + 1, nullptr);
    _items[static_cast<size_t>(index)] = element;
}

// The place depends on the block operation, so the operation has to be set before the arguments.
void TDFEConditionBlock::SetArgument(TBaseExprElement* element) { SetItem(IsRangeForm() ? 0 : 2, element); }

void TDFEConditionBlock::SetSecondArgument(TBaseExprElement* element) {
    if (IsRangeForm() && element) SetItem(4, element);
}

// A false result can still leave desc partly filled: with the field found but its info missing,
// the data source and path are set and the rest is at its defaults.
bool TDFEConditionBlock::GetField(TDFFieldDesc& desc) const {
    auto* field = dynamic_cast<TDFEField*>(GetFieldElement());
    if (!field) return false;
    desc = {};
    desc.datasourceID = field->FDatasourceID;
    desc.fieldPath = field->FFieldPath;
    TUEExprDatasourceField info;
    if (!field->GetFieldInfo(info)) return false;
    desc.columnID = info.ID;
    desc.dataType = info.Datatype;
    desc.formatId = info.format;
    return true;
}

// The result of GetField is ignored, so without field info the default data type decides. A field
// of type 4 with format 402 gives opDateRangeMY whatever _range holds; only types normalized to 3
// use the block's own setting.
TUEOperationRange TDFEConditionBlock::BlockRange() const {
    TDFFieldDesc desc;
    GetField(desc);
    switch (NormalizeDataType(desc.dataType)) {
        case 3: return _range;
        case 4: return FormatIdToOperationRange(desc.formatId);
        default: return opRangeDefault;
    }
}

// ---------------------------------------------------------------------------------------------

TBaseExprElement* CreateDataFilterElement(int32_t kind, ComPtr<IKivoraKernel> kernel,
                                          TUniversalExpression* expression) {
    switch (kind) {
        case eekField: return new TDFEField(std::move(kernel), expression);
        case eekConst: return new TDFEValue(std::move(kernel), expression);
        case eekOperation: return new TDFEOperation(std::move(kernel), expression);
        case eekSymbol: return new TDFESymbol(std::move(kernel), expression);
        default: RaiseUnknownElementKind(kind);
    }
}

// An empty list writes nothing, not even the marker, which Load takes as an empty filter. Elements
// a, b of block 7, an operation outside any block and c of block 8 give: marker, header 7, a, b,
// end, operation, header 8, c; the last block gets no end tag. Elements of one block must be
// adjacent, or they are written as two blocks.
void StoreDataFilterElements(const std::vector<TBaseExprElement*>& elements, TTaggedWriter& writer,
                             bool computedRange) {
    if (elements.empty()) return;
    writer.PutEmpty(tagMarker);
    TDFEConditionBlock* previous = nullptr;
    for (TBaseExprElement* element : elements) {
        TDFEConditionBlock* block = ConditionBlockOf(element);
        if (block != previous) {
            if (previous) writer.PutEmpty(tagEndBlock);
            if (block) {
                writer.PutInt(tagBlockId, block->GetID());
                writer.PutInt(tagBlockOperation, block->BlockOperation());
                writer.PutIntIf(tagBlockRange, computedRange ? block->BlockRange() : block->Range(), 0);
            }
            previous = block;
        }
        // The kind goes ahead of the element's own bytes so that Load can create the right class
        // before handing it its stream.
        writer.PutInt(tagElement, element->Kind());
        TMemoryTaggedWriter stream;
        element->Store(stream);
        writer.PutStream(stream);
    }
}

void TDataFilterExpression::Store(TTaggedWriter& writer) const {
    // Saves the range as set on the block, not the one BlockRange derives from the field.
    StoreDataFilterElements(Elements().Items(), writer, false);
}

void TDataFilterExpression::Load(TTaggedReader& reader) {
    Elements().Clear();
    if (reader.NextTag() != tagMarker) return;
    std::unordered_set<int32_t> used;
    TDFEConditionBlock* open = nullptr;
    try {
        std::unique_ptr<TMemoryTaggedReader> stream;
        while (TBinTag tag = reader.NextTag()) {
            switch (tag) {
                case tagElement: {
                    TBaseExprElement* element = CreateDataFilterElement(reader.GetInt(), Kernel(), this);
                    if (reader.NextTag() == TagEof)
                        throw TaggedReaderException("Invalid tag tag:0 size:0 need-tag:202");
                    reader.GetStream(stream);
                    element->Load(*stream, false);
                    FixLoadedID(element, used);
                    ICondtionItem* item = nullptr;
                    if (open && element->GetInterface(ICondtionItem::IID, reinterpret_cast<void**>(&item))) {
                        // GetCount is the place the element is about to take, so the check must
                        // come before AddItem. It uses the operation known so far;
                        // tagBlockOperation repeats it for items already there.
                        if (!FitsBlock(*open, open->GetCount(), element->Kind()))
                            RaiseBlockItem(*open, open->GetCount(), element->Kind());
                        open->AddItem(element);
                        item->SetConditionElement(open);
                    }
                    Elements().Add(element);
                    break;
                }
                case tagBlockId: {
                    auto* block = new TDFEConditionBlock(Kernel(), this);
                    block->InterenalSetID(reader.GetInt());
                    FixLoadedID(block, used);
                    open = block;
                    break;
                }
                case tagBlockOperation:
                    if (open) {
                        open->SetBlockOperation(static_cast<TUEOperation>(reader.GetInt() & 0xFF));
                        // Items read before the operation must fit its layout too.
                        for (int32_t i = 0; i < open->GetCount(); ++i)
                            if (!FitsBlock(*open, i, open->GetItem(i)->Kind()))
                                RaiseBlockItem(*open, i, open->GetItem(i)->Kind());
                    }
                    break;
                case tagBlockRange:
                    if (open) open->SetRange(static_cast<TUEOperationRange>(reader.GetInt() & 0xFF));
                    break;
                case tagEndBlock: open = nullptr; break;
                default: break;
            }
        }
    } catch (...) {
        // FinishLoad runs on failure as well, before the exception goes on to the caller.
        FinishLoad();
        throw;
    }
    FinishLoad();
}

// One field with localField set is enough; a field whose info cannot be had is passed over.
bool TDataFilterExpression::IsLocalFiltering() {
    for (TBaseExprElement* element : Elements().Items()) {
        auto* field = dynamic_cast<TFieldExprElement*>(element);
        TUEExprDatasourceField info;
        if (field && field->GetFieldInfo(info) && info.localField) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

int32_t NormalizeDataType(int32_t dataType) {
    // Folds the types into 2, 3, 4, 7 and 10. Unlisted ones, 0 and 9 among them, become 3, for
    // which BlockRange keeps the block's own range.
    switch (dataType) {
        case -1:
        case 1:
        case 2:
        case 5:
        case 6: return 2;
        case 4: return 4;
        case 7: return 7;
        case 10: return 10;
        default: return 3;
    }
}

TUEOperationRange FormatIdToOperationRange(int32_t formatId) {
    switch (formatId) {
        case 401:
        case 412: return opDateRangeDMY;
        case 402:
        case 452: return opDateRangeMY;
        case 411: return opDateRangeQY;
        case 403: return opDateRangeY;
        default: return opRangeDefault;
    }
}

// Clears SameIsPrev on every and/or operation and on the element right after it, and sets it on
// the others: field, comparison, value, and, field become true, true, true, false, false. The
// result is true only when some flag changed, so a second run over the same elements returns
// false.
bool NormalizeDataFilterPresentation(TUniversalExpression* expression) {
    bool changed = false;
    bool afterAndOr = false;
    for (TBaseExprElement* element : expression->Elements().Items()) {
        auto* operation = dynamic_cast<TOperationExprElement*>(element);
        const bool andOr =
            operation && (operation->GetOperationKind() == opAnd || operation->GetOperationKind() == opOr);
        const bool same = !andOr && !afterAndOr;
        if (element->SameIsPrev() != same) {
            element->SetSameIsPrev(same);
            changed = true;
        }
        afterAndOr = andOr;
    }
    return changed;
}

uint32_t DataFilterFragmentClipboardFormat() {
    static const uint32_t format = RegisterClipboardFormat("KIV_DATAFILTER_FRAGMENT_CLIPBOARD_FORMAT");
    return format;
}

namespace {

constexpr uint32_t kSavedFiltersRequest = 534;

// One request of the saved filters through the kernel's session.
std::vector<uint8_t> ExecuteSavedFilters(IKivoraKernel* kernel, TMemoryTaggedWriter& params) {
    KIV_ASSERT(kernel);
    const std::vector<uint8_t> body(params.Memory(), params.Memory() + params.MemorySize());
    return ExecuteSyncRequest(kernel->GetKivoraSession().Get(), kSavedFiltersRequest, 0, body);
}

}  // namespace

// A filter with id 0 is new: tag 1 is left out and the reply's tag 1 supplies the id, which the
// next Store then sends.
void TDataFilterItem::Store(IKivoraKernel* kernel) {
    TMemoryTaggedWriter block;
    if (info.filterId != 0) block.PutDouble(1, info.filterId);
    // As the saved form has it: the user only when it is 0 (the server takes the session's user).
    if (info.userId == 0) block.PutDouble(2, info.userId);
    block.PutDouble(3, info.ownerId);
    block.PutDouble(4, info.controlId);
    block.PutString(5, info.name);
    block.PutBytes(6, info.content);
    block.PutDouble(7, info.sort);
    TMemoryTaggedWriter params;
    // The fields travel as one nested block under tag 2, whose tags are numbered apart from the
    // request's: 3 is the owner inside the block but the filter id in Delete.
    params.PutStream(2, block);
    const std::vector<uint8_t> reply = ExecuteSavedFilters(kernel, params);
    TMemoryTaggedReader reader(reply.data(), reply.size());
    while (TBinTag tag = reader.NextTag()) {
        if (tag == 1) info.filterId = reader.GetDouble();
    }
}

void TDataFilterItem::Delete(IKivoraKernel* kernel) {
    if (info.filterId == 0) return;
    TMemoryTaggedWriter params;
    params.PutDouble(3, info.filterId);
    ExecuteSavedFilters(kernel, params);
}

void TDataFilterItem::Rename(IKivoraKernel* kernel, const std::string& newName) {
    if (newName == info.name) return;
    TMemoryTaggedWriter params;
    params.PutDouble(7, info.filterId);
    params.PutString(8, newName);
    ExecuteSavedFilters(kernel, params);
    // Changed after the request, so a call that throws leaves the old name in place.
    info.name = newName;
}

// Exact, case-sensitive match; the first of equal names wins. The pointer belongs to the list.
TDataFilterItem* TDataFilterItemList::Find(const std::string& name) const {
    for (const auto& item : items_)
        if (item->info.name == name) return item.get();
    return nullptr;
}

// Unlike Find, needs a valid index: the range is asserted and there is no null answer for a bad
// one.
TDataFilterItem* TDataFilterItemList::GetFilter(int32_t index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return items_[static_cast<size_t>(index)].get();
}

}  // namespace kiv
