#include "rtl/standins/Datamodel.h"

#include <cstdint>
#include <vector>

#include "rtl/core/nodes/query_types.h"
#include "rtl/core/params/ParamStore.h"
#include "rtl/tools/objects/ZvSystem.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

namespace {

// A search's content as the session's search conditions read it and kva's searches take it: its
// table, one parameter per condition holding the condition's value, the conditions that all hold
// ({field, operation, parameter}) and one condition with alternatives and brackets, written in
// prefix form as tokens {kind, field, operation, parameter}.
constexpr TBinTag kTagSearchTable = 1;
constexpr TBinTag kTagSearchTerms = 90;
constexpr TBinTag kTagSearchTree = 92;

enum TTreeToken : int32_t { ttAnd = 1, ttOr = 2, ttOpen = 3, ttClose = 4, ttTerm = 5 };

const char* const kOwnFieldOnly = "Условие поиска задаётся полем самой таблицы поиска";

// The items of a stream kept as they were read and written back unchanged.
class TKeptItems {
public:
    void Load(TTaggedReader& reader) {
        stream_ = WithTaggedWriter([&](TTaggedWriter& w) {
            for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) w.PutBytes(tag, reader.GetBytes());
        });
    }
    void Store(TTaggedWriter& writer) const {
        TMemoryTaggedReader reader(stream_.data(), stream_.size());
        for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) writer.PutBytes(tag, reader.GetBytes());
    }

private:
    std::vector<uint8_t> stream_;
};

// The parameter type of a condition's value.
int32_t ParamTypeOf(const TSingleValue& value) {
    switch (value.dataType) {
        case svtBool: return 7;
        case svtInt: return 1;
        case svtDate: return 4;
        case svtString: return 3;
        case svtBinary: return 8;
        default: return 2;
    }
}

// The one writer of a search's stored form, for the search builder and the find generator.
class TSearchContent {
public:
    void SetTable(double tableId) { table_ = tableId; }
    // A new parameter holding value (ids 1, 2, ... in the order added); its id.
    int32_t AddParam(const QVariant& value) {
        TParamDescriptor descriptor;
        descriptor.ID = ++paramCount_;
        TSingleValue single;
        single.fromVariant(value);
        descriptor.DataType = ParamTypeOf(single);
        descriptor.ParamVal = {single};
        StoreParamDescr(descriptor, params_, 0, false);
        return descriptor.ID;
    }
    // A condition that holds with the others.
    void AddTerm(int32_t field, int32_t operation, int32_t paramId) {
        for (const int32_t word : {field, operation, paramId}) terms_.push_back(word);
    }
    // The tokens of the condition with alternatives; none leaves it out.
    void SetTree(std::vector<int32_t> tokens) { tree_ = std::move(tokens); }

    TBytes Data() {
        return WithTaggedWriter([&](TTaggedWriter& w) {
            w.PutNodeRefIf(kTagSearchTable, table_);
            w.PutInputParameters(params_);
            w.PutIntArray(kTagSearchTerms, terms_);
            if (!tree_.empty()) w.PutIntArray(kTagSearchTree, tree_);
        });
    }

private:
    double table_ = 0;
    int32_t paramCount_ = 0;
    TMemoryTaggedWriter params_;
    std::vector<int32_t> terms_;
    std::vector<int32_t> tree_;
};

class TStandInSearchBuilder final : public TImplements<TInterfacedObject, ISearchBuilder> {
public:
    void SetTable(double tableId) override { content_.SetTable(tableId); }
    void AddCondition(const TSearchFieldRef& field, int32_t operation, const QVariant& value) override {
        if (field.count != 1 || field.field_id == 0) throw Exception(kOwnFieldOnly);
        content_.AddTerm(field.field_id, operation, content_.AddParam(value));
    }
    void GetSearchData(std::vector<uint8_t>& data) override { data = content_.Data(); }

private:
    TSearchContent content_;
};

// kva's operator of a condition; 0 for one kva's searches do not know.
int32_t SearchOperator(TFindCondition condition) {
    switch (condition) {
        case cndEqual: return 1;
        case cndNotEqual: return 2;
        case cndLess: return 3;
        case cndLessOrEqual: return 4;
        case cndMore: return 5;
        case cndMoreOrEqual: return 6;
        case cndLike: return 7;
        default: return 0;
    }
}

// Reads the generator's sequence (conditions, operators and brackets as they were given) and
// writes it in prefix form: a sum of products, "and" before "or".
class TConditionParser {
public:
    struct TItem {
        enum TKind { Term, And, Or, Open, Close } kind;
        int32_t field = 0, operation = 0, param = 0;
    };
    explicit TConditionParser(const std::vector<TItem>& items) : items_(items) {}

    std::vector<int32_t> Tokens() {
        std::vector<int32_t> tokens;
        if (items_.empty()) return tokens;
        const TNode root = Alternatives();
        if (at_ != items_.size()) Malformed();
        Write(root, tokens);
        return tokens;
    }

private:
    // A term, or an operator with two or more operands.
    struct TNode {
        TTreeToken kind = ttTerm;
        const TItem* term = nullptr;
        std::vector<TNode> operands;
    };

    [[noreturn]] static void Malformed() { throw Exception("Условие поиска составлено неверно"); }
    bool Next(TItem::TKind kind) {
        if (at_ < items_.size() && items_[at_].kind == kind) {
            ++at_;
            return true;
        }
        return false;
    }
    // Operands joined by one operator: a single one stands alone.
    template <class Operand>
    TNode Joined(TItem::TKind joiner, TTreeToken kind, Operand operand) {
        TNode first = operand();
        if (at_ >= items_.size() || items_[at_].kind != joiner) return first;
        TNode joined;
        joined.kind = kind;
        joined.operands.push_back(std::move(first));
        while (Next(joiner)) joined.operands.push_back(operand());
        return joined;
    }
    TNode Alternatives() {
        return Joined(TItem::Or, ttOr, [&] { return Product(); });
    }
    TNode Product() {
        return Joined(TItem::And, ttAnd, [&] { return Operand(); });
    }
    TNode Operand() {
        if (Next(TItem::Open)) {
            TNode inner = Alternatives();
            if (!Next(TItem::Close)) Malformed();
            return inner;
        }
        if (at_ >= items_.size() || items_[at_].kind != TItem::Term) Malformed();
        TNode term;
        term.term = &items_[at_++];
        return term;
    }
    static void Token(std::vector<int32_t>& tokens, int32_t kind, int32_t field, int32_t operation, int32_t param) {
        tokens.push_back(kind);
        tokens.push_back(field);
        tokens.push_back(operation);
        tokens.push_back(param);
    }
    static void Write(const TNode& node, std::vector<int32_t>& tokens) {
        if (node.kind == ttTerm) {
            Token(tokens, ttTerm, node.term->field, node.term->operation, node.term->param);
            return;
        }
        Token(tokens, node.kind, 0, 0, 0);
        Token(tokens, ttOpen, 0, 0, 0);
        for (const TNode& operand : node.operands) Write(operand, tokens);
        Token(tokens, ttClose, 0, 0, 0);
    }

    const std::vector<TItem>& items_;
    size_t at_ = 0;
};

class TStandInFindGenerator final : public TImplements<TInterfacedObject, IFindGenerator> {
public:
    void SetTable(double tableId) override {
        table_ = tableId;
        content_.SetTable(tableId);
    }
    void OpenBracket() override { items_.push_back({TConditionParser::TItem::Open}); }
    void CloseBracket() override { items_.push_back({TConditionParser::TItem::Close}); }
    void And() override { items_.push_back({TConditionParser::TItem::And}); }
    void Or() override { items_.push_back({TConditionParser::TItem::Or}); }
    void AddCondition(const TTableFieldPath& path, TFindCondition condition, const QVariant& value) override {
        if (path.size() != 1 || path[0].field_id == 0 || (path[0].table_id != 1 && path[0].table_id != table_))
            throw Exception(kOwnFieldOnly);
        const int32_t operation = SearchOperator(condition);
        if (operation == 0)
            throw Exception("Условие поиска вида " + std::to_string(condition) + " не поддерживается");
        items_.push_back({TConditionParser::TItem::Term, path[0].field_id, operation, content_.AddParam(value)});
    }
    void GetSearchData(std::vector<uint8_t>& data) override {
        content_.SetTree(TConditionParser(items_).Tokens());
        data = content_.Data();
    }

private:
    double table_ = 0;
    TSearchContent content_;
    std::vector<TConditionParser::TItem> items_;
};

class TStandInSearchParamMap final : public TImplements<TInterfacedObject, ISearchParamMap> {
public:
    void Load(TTaggedReader& reader) override { items_.Load(reader); }
    void Store(TTaggedWriter& writer) override { items_.Store(writer); }

private:
    TKeptItems items_;
};

// The data source a caller bound to a table: its fields as "table_metadata" describes them.
class TStandInDesignDatasource final : public TImplements<TInterfacedObject, IDesignDatasource> {
public:
    explicit TStandInDesignDatasource(IKivoraKernel* kernel) : kernel_(kernel) {}
    void Bind(double tableId) { table_ = tableId; }

    // The design datamodel has this one source, number 1.
    int32_t GetID() override { return 1; }
    bool GetFieldInfo(int32_t fieldId, TDesignDataSourceFieldInfo& info) override {
        if (table_ == 0) return false;
        const ComPtr<ITableFactory> factory = GetKernelComponent<ITableFactory>(kernel_, "table_metadata");
        ComPtr<ITableMetadata> metadata;
        if (factory) factory->GetTableMetadata(metadata.Put(), table_);
        TFieldDescriptor field;
        if (!metadata || !metadata->GetFieldByID(fieldId, field)) return false;
        info = {};
        info.id = field.ID;
        info.table_id = table_;
        info.data_type = field.DataType;
        info.field_name = field.Name;
        info.field_ident = field.Identifier;
        info.format = field.Format;
        info.formatParams = field.formatParams;
        info.ref_table_id = field.DirectoryID;
        info.ref_field_id = field.ReferenceFieldID;
        info.blob_data_type = field.BlobDataType;
        info.isPrimaryField = field.PrimaryKey;
        info.isPeriodic = field.isPeriodic;
        return true;
    }

private:
    IKivoraKernel* kernel_;
    double table_ = 0;
};

// Knows one data source, the first, which a caller binds to a table; the rest of its stored form
// it keeps as it was read and writes back unchanged.
class TStandInDesignDatamodel final : public TImplements<TInterfacedObject, IDesignDatamodel, IDesignParamDatamodel> {
public:
    explicit TStandInDesignDatamodel(IKivoraKernel* kernel) : first_(new TStandInDesignDatasource(kernel)) {}

    void Load(TTaggedReader& reader) override { items_.Load(reader); }
    void Store(TTaggedWriter& writer) override { items_.Store(writer); }
    void GetDatasource(int32_t number, ComPtr<IDesignDatasource>& datasource) override {
        datasource = number == 1 ? ComPtr<IDesignDatasource>(first_.Get()) : nullptr;
    }
    void CreateSearchParamMap(ComPtr<ISearchParamMap>& map) override {
        map = ComPtr<ISearchParamMap>(new TStandInSearchParamMap);
    }
    // Its stream is kept as opaque bytes: no parameter list to offer.
    TParametersList* GetParamsList() override { return nullptr; }
    // Only the first data source exists to be bound.
    void BindTable(int32_t number, double tableId) override {
        if (number == 1) first_->Bind(tableId);
    }
    // Kept as given: the stand-in offers no parameters of its own to describe.
    void SetParamDescription(const std::vector<uint8_t>& description) override { paramDescription_ = description; }

private:
    TKeptItems items_;
    ComPtr<TStandInDesignDatasource> first_;
    std::vector<uint8_t> paramDescription_;
};

class TStandInDatamodelFactory final : public TImplements<TInterfacedObject, IDatamodelFactory> {
public:
    explicit TStandInDatamodelFactory(IKivoraKernel* kernel) : kernel_(kernel) {}

    void CreateSearchBuilder(ComPtr<ISearchBuilder>& builder) override {
        builder = ComPtr<ISearchBuilder>(new TStandInSearchBuilder);
    }
    void CreateFindGenerator(ComPtr<IFindGenerator>& generator) override {
        generator = ComPtr<IFindGenerator>(new TStandInFindGenerator);
    }
    void CreateDesignDatamodel(ComPtr<IDesignDatamodel>& datamodel) override {
        datamodel = ComPtr<IDesignDatamodel>(new TStandInDesignDatamodel(kernel_));
    }
    double GetFilterNodeTable(int32_t& nodeType, double nodeId) override {
        nodeType = 0;
        TCommonSearchInfo info;
        try {
            DetermineCommonSearchInfo(kernel_, nodeId, info);
        } catch (const std::exception&) {
            // A node that cannot be read has no table.
            return 0;
        }
        nodeType = info.rootTableId != 0 ? info.nodeType : 0;
        return nodeType != 0 ? info.rootTableId : 0;
    }
    // The datamodel knows no property types of its own.
    void RegisterPropertyEditors(IPropertyEditorRegistrator*) override {}

private:
    IKivoraKernel* kernel_;
};

}  // namespace

ComPtr<IDatamodelFactory> CreateStandInDatamodelFactory(IKivoraKernel* kernel) {
    return ComPtr<IDatamodelFactory>(new TStandInDatamodelFactory(kernel));
}

}  // namespace kiv
