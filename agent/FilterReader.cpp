/*
 * Turns the bytes of a stored filter into a tree of FilterNode in two passes. ReadFilter splits
 * the bytes into tagged items, decodes each element's stream with ReadElement and notes the
 * condition block it lies in. TreeBuilder then parses the flat element list by recursive descent:
 * Or calls And, And calls Not, Not calls Condition, and an opening bracket leads back to Or. The
 * position, the nesting depth and the condition count are shared by these methods. Malformed input
 * throws FilterError, so the caller gets a whole tree or none.
 */
#include "agent/FilterReader.h"

#include <cmath>
#include <cstring>

#include "agent/RequestBody.h"
#include "kivnet/wire/WireItems.h"

namespace kva {
namespace {

// The kinds of a filter's elements.
constexpr int32_t kFieldKind = 1, kConstantKind = 2, kOperationKind = 6, kSymbolKind = 7;
constexpr int32_t kOpenBracket = 0, kCloseBracket = 1;
constexpr size_t kMaxFieldPath = 8;

using Items = std::vector<std::pair<uint8_t, std::string>>;

// Splits both the outer form and each element's inner stream, so a break at either level reaches
// the caller as a FilterError.
Items ItemsOf(std::string_view bytes) {
    try {
        return RequestBody(bytes).Items();
    } catch (const MalformedBody&) {
        throw FilterError("поток оборван или повреждён");
    }
}

// The size must match exactly: four bytes where a double is due are refused, not widened. The
// memcpy is needed because string data need not be aligned for T.
template <class T>
T FixedOf(const std::string& data, const char* what) {
    if (data.size() != sizeof(T)) throw FilterError(std::string("неверный размер элемента: ") + what);
    T v;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

// Two ranges, because kAnd, kOr and kNo (10 to 12) lie between kEqual (9) and kNoEqual (13). A new
// operation put into the enum shifts these bounds.
bool IsComparison(int32_t op) {
    return (op >= filterop::kLess && op <= filterop::kEqual) ||
           (op >= filterop::kNoEqual && op <= filterop::kBetweenInclusive);
}

// One record for all four kinds: ReadElement fills the members of its kind and leaves the others
// at their defaults, so check kind before using them.
struct Element {
    int32_t kind = 0;
    int block = -1;  // index into the blocks, -1 outside one
    FilterField field;
    FilterConstant constant;
    int32_t op = 0, range = 0;
    int32_t symbol = 0;
};

// The operation decides the shape: five elements for the two range operations, three for a plain
// comparison. Brackets are not counted in items.
struct Block {
    int32_t op = 0, range = 0;
    size_t items = 0;
    bool RangeForm() const { return op == filterop::kBetween || op == filterop::kBetweenInclusive; }
};

// values is the caller's running total over the whole filter, so the bound on values holds across
// all constants, not per constant.
Element ReadElement(int32_t kind, const std::string& stream, size_t& values) {
    Element e;
    e.kind = kind;
    bool hasOp = false, hasSymbol = false;
    for (const auto& [tag, data] : ItemsOf(stream)) {
        // The common tags of every element (id, name, tag, same line) mean nothing here.
        if (tag == 1 || tag == 2 || tag == 3 || tag == 22) continue;
        switch (kind) {
            case kFieldKind:
                if (tag == 12) e.field.datasource = FixedOf<int32_t>(data, "источник поля");
                if (tag == 14) {
                    // A path is packed as four-byte ids: 12 bytes give three ids, 10 bytes or more
                    // than 32 are refused.
                    if (data.size() % 4 != 0 || data.size() / 4 > kMaxFieldPath)
                        throw FilterError("неверный путь поля");
                    e.field.path.resize(data.size() / 4);
                    // An empty vector may have a null data pointer, which memcpy must not get even
                    // for zero bytes. The empty path itself is refused after the loop.
                    if (!data.empty()) std::memcpy(e.field.path.data(), data.data(), data.size());
                }
                if (tag == 32) e.field.column = FixedOf<double>(data, "колонка поля");
                break;
            case kConstantKind: {
                FilterValue v;
                switch (tag) {
                    // Here continue goes on to the next item of the stream, past the count and the
                    // push below; break leads to them. So the type and unknown tags add no value.
                    case 21: e.constant.type = FixedOf<int32_t>(data, "тип константы"); continue;
                    case 20: v.null = true; break;
                    case 17:
                    case 18: v.number = FixedOf<double>(data, "значение константы"); break;
                    case 7: v.text = kivnet::Utf8FromCompactText(data); break;
                    case 19: v.number = FixedOf<uint8_t>(data, "значение константы") != 0 ? 1 : 0; break;
                    default: continue;
                }
                // Counted before the push: value 10000 still goes in, the next one throws.
                if (++values > kMaxFilterValues) throw FilterError("больше 10000 значений");
                e.constant.values.push_back(std::move(v));
                break;
            }
            case kOperationKind:
                if (tag == 4) {
                    // The low byte alone is the operation: a stored 0x10A is read as 10, kAnd.
                    e.op = FixedOf<int32_t>(data, "операция") & 0xFF;
                    hasOp = true;
                }
                if (tag == 26) e.range = FixedOf<int32_t>(data, "диапазон операции") & 0xFF;
                break;
            case kSymbolKind:
                if (tag == 5) {
                    e.symbol = FixedOf<int32_t>(data, "символ");
                    hasSymbol = true;
                }
                break;
            default: break;
        }
    }
    // These checks wait for the end of the stream, since a missing code shows only once all items
    // have been read.
    if (kind == kOperationKind) {
        if (!hasOp) throw FilterError("операция без кода");
        if (!IsComparison(e.op) && e.op != filterop::kAnd && e.op != filterop::kOr && e.op != filterop::kNo)
            throw FilterError("операция " + std::to_string(e.op) + " не допускается в фильтре");
    }
    if (kind == kSymbolKind && (!hasSymbol || (e.symbol != kOpenBracket && e.symbol != kCloseBracket)))
        throw FilterError("символ " + std::to_string(e.symbol) + " не допускается в фильтре");
    if (kind == kFieldKind && e.field.path.empty()) throw FilterError("поле без пути");
    // Done after the loop because the type may follow the values in the stream. It cuts toward
    // zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (kind == kConstantKind && e.constant.type == 1) {
        for (FilterValue& v : e.constant.values) v.number = std::trunc(v.number);
    }
    return e;
}

// The client's tree over the elements in order; a filter that does not form one whole tree is
// refused rather than read in part.
class TreeBuilder {
public:
    // The builder keeps references, so both vectors must outlive it.
    TreeBuilder(const std::vector<Element>& elements, const std::vector<Block>& blocks)
        : e_(elements), blocks_(blocks) {}

    // No elements give a filter without a root. Otherwise Or must use up the whole list: two
    // conditions with no connector between them, or a closing bracket too many, leave elements
    // over and are refused.
    Filter Build() {
        Filter f;
        if (e_.empty()) return f;
        f.root = Or();
        if (at_ != e_.size()) throw FilterError("лишние элементы после условия");
        f.conditions = conditions_;
        return f;
    }

private:
    // Null past the end, which makes IsOp and IsSymbol false there, so the parsing methods need no
    // end check of their own.
    const Element* Current() const { return at_ < e_.size() ? &e_[at_] : nullptr; }
    bool IsOp(int32_t op) const { return Current() && Current()->kind == kOperationKind && Current()->op == op; }
    bool IsSymbol(int32_t s) const { return Current() && Current()->kind == kSymbolKind && Current()->symbol == s; }

    // Held for the scope of a bracket or a negation, it counts how deep these stand in one another
    // and so bounds the recursion: level 64 passes, level 65 throws.
    struct Nesting {
        explicit Nesting(int& depth) : depth(depth) {
            if (++depth > kMaxFilterDepth) throw FilterError("вложенность больше 64");
        }
        ~Nesting() { --depth; }
        int& depth;
    };

    // Builds a chain that leans left: a, b and c joined by And become And(And(a, b), c). The loop
    // adds operands without nesting calls, and FilterSql's Writer walks this left side to flatten
    // the chain again.
    std::unique_ptr<FilterNode> Binary(int32_t op, std::unique_ptr<FilterNode> (TreeBuilder::*operand)()) {
        std::unique_ptr<FilterNode> left = (this->*operand)();
        while (IsOp(op)) {
            ++at_;
            auto node = std::make_unique<FilterNode>();
            node->kind = op == filterop::kAnd ? FilterNode::And : FilterNode::Or;
            node->left = std::move(left);
            node->right = (this->*operand)();
            left = std::move(node);
        }
        return left;
    }
    std::unique_ptr<FilterNode> Or() { return Binary(filterop::kOr, &TreeBuilder::And); }
    std::unique_ptr<FilterNode> And() { return Binary(filterop::kAnd, &TreeBuilder::Not); }

    std::unique_ptr<FilterNode> Not() {
        // Negation binds tighter than And, so "not a and b" is And(Not(a), b). Repeated negations
        // recurse, and each one counts as a nesting level.
        if (!IsOp(filterop::kNo)) return Condition();
        Nesting nesting(depth_);
        ++at_;
        auto node = std::make_unique<FilterNode>();
        node->kind = FilterNode::Not;
        node->left = Not();
        return node;
    }

    // Moves on only when the kind fits. The reference points into the element list and stays valid
    // while further elements are taken.
    const Element& Take(int32_t kind, const char* what) {
        const Element* e = Current();
        if (!e || e->kind != kind) throw FilterError(std::string("в условии нет элемента: ") + what);
        ++at_;
        return *e;
    }
    const Element& Argument() {
        const Element* e = Current();
        if (!e || (e->kind != kFieldKind && e->kind != kConstantKind))
            throw FilterError("в условии нет значения для сравнения");
        ++at_;
        return *e;
    }

    // Counts one condition per call, so a range block counts as two. The two range operations are
    // refused here because they belong to a block, not to an operation element.
    std::unique_ptr<FilterNode> Compare(const Element& op, int32_t range, const Element& field,
                                        const Element& argument) {
        if (!IsComparison(op.op) || op.op == filterop::kBetween || op.op == filterop::kBetweenInclusive)
            throw FilterError("операция " + std::to_string(op.op) + " не сравнение");
        if (++conditions_ > kMaxFilterConditions) throw FilterError("больше 1000 условий");
        auto node = std::make_unique<FilterNode>();
        node->op = op.op;
        node->range = range;
        node->field = field.field;
        if (argument.kind == kFieldKind) {
            node->kind = FilterNode::FieldCompare;
            node->argument = argument.field;
        } else {
            node->kind = FilterNode::Compare;
            node->constant = argument.constant;
        }
        return node;
    }

    std::unique_ptr<FilterNode> Condition() {
        if (IsSymbol(kOpenBracket)) {
            Nesting nesting(depth_);
            ++at_;
            if (IsSymbol(kCloseBracket)) {
                ++at_;
                // A default FilterNode has the kind True.
                return std::make_unique<FilterNode>();  // empty brackets hold
            }
            std::unique_ptr<FilterNode> inner = Or();
            if (!IsSymbol(kCloseBracket)) throw FilterError("В выражении отсутствует закрывающая скобка");
            ++at_;
            return inner;
        }
        const Element* first = Current();
        if (!first) throw FilterError("условие оборвано");
        // The block of the first element decides the form of the whole condition; an element
        // outside a block is read as field, operation, argument.
        const Block* block = first->block >= 0 ? &blocks_[static_cast<size_t>(first->block)] : nullptr;
        if (block && block->RangeForm()) {
            // Each take moves the position, so they stand in separate statements: as arguments of
            // one call their order would be unspecified. The elements 10, kMoreEqual, field,
            // kLessEqual, 20 become And(field >= 10, field <= 20), each side with its own
            // operation's range.
            const Element& low = Argument();
            const Element& lowOp = Take(kOperationKind, "сравнение");
            const Element& field = Take(kFieldKind, "поле");
            const Element& highOp = Take(kOperationKind, "сравнение");
            const Element& high = Argument();
            auto node = std::make_unique<FilterNode>();
            node->kind = FilterNode::And;
            node->left = Compare(lowOp, lowOp.range, field, low);
            node->right = Compare(highOp, highOp.range, field, high);
            return node;
        }
        const Element& field = Take(kFieldKind, "поле");
        const Element& op = Take(kOperationKind, "сравнение");
        const Element& argument = Argument();
        // Inside a block the block's range applies and the operation's own is ignored; outside one
        // the operation's range counts.
        return Compare(op, block ? block->range : op.range, field, argument);
    }

    const std::vector<Element>& e_;
    const std::vector<Block>& blocks_;
    size_t at_ = 0;
    int depth_ = 0;
    size_t conditions_ = 0;
};

}  // namespace

// Empty input is a filter without conditions. Any other input must begin with item 5, and that
// item must carry no data.
Filter ReadFilter(std::string_view bytes) {
    const Items items = ItemsOf(bytes);
    if (items.empty()) return {};
    if (items.front().first != 5 || !items.front().second.empty()) throw FilterError("нет признака фильтра");
    std::vector<Element> elements;
    std::vector<Block> blocks;
    // An index rather than a pointer, because adding a block may move the vector's storage.
    int open = -1;
    size_t values = 0;
    // Checks the element count when a block ends, since its operation may come after the block has
    // begun. Does nothing when no block is open, so calling it twice is fine.
    auto close = [&] {
        if (open < 0) return;
        const Block& b = blocks[static_cast<size_t>(open)];
        if (b.items != (b.RangeForm() ? 5u : 3u)) throw FilterError("блок условия без своих элементов");
        open = -1;
    };
    for (size_t i = 1; i < items.size(); ++i) {
        const auto& [tag, data] = items[i];
        switch (tag) {
            case 1: {
                const int32_t kind = FixedOf<int32_t>(data, "тип элемента");
                if (kind != kFieldKind && kind != kConstantKind && kind != kOperationKind && kind != kSymbolKind)
                    throw FilterError("Неизвестный тип элемента выражения [" + std::to_string(kind) + "]");
                // An element takes two items, its kind and directly after it the 202 with its
                // stream. The ++i below consumes the second one.
                if (i + 1 >= items.size() || items[i + 1].first != 202) throw FilterError("элемент без потока");
                if (elements.size() >= kMaxFilterElements) throw FilterError("слишком много элементов");
                Element e = ReadElement(kind, items[++i].second, values);
                // Symbols keep block -1 and are not counted, so a bracket inside a block does not
                // upset its count of three or five.
                if (open >= 0 && kind != kSymbolKind) {
                    e.block = open;
                    ++blocks[static_cast<size_t>(open)].items;
                }
                elements.push_back(std::move(e));
                break;
            }
            case 2:
                close();
                // The id is checked for its size and then dropped; blocks are told apart by their
                // position.
                FixedOf<int32_t>(data, "блок условия");
                blocks.emplace_back();
                open = static_cast<int>(blocks.size() - 1);
                break;
            case 3:
                if (open < 0) throw FilterError("операция блока вне блока");
                blocks.back().op = FixedOf<int32_t>(data, "операция блока") & 0xFF;
                break;
            case 6:
                if (open < 0) throw FilterError("диапазон блока вне блока");
                blocks.back().range = FixedOf<int32_t>(data, "диапазон блока") & 0xFF;
                break;
            case 4:
                if (!data.empty()) throw FilterError("неверный размер элемента: конец блока");
                close();
                break;
            default: break;  // unknown tags are skipped
        }
    }
    // The last block may end without its closing item, but its count is still checked.
    close();
    // The nodes hold copies of the fields and constants, so the tree does not depend on these
    // local vectors after the return.
    return TreeBuilder(elements, blocks).Build();
}

}  // namespace kva
