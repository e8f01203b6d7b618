// What the expression editor's tests stand on: an image list that records what is drawn from it
// (and paints each index in a colour of its own), a kernel with that list and global constants,
// a data provider with fields, paths and parameters, and a control set up over them.
#pragma once

#include <QPainter>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../../QtTestApp.h"
#include "../../KernelDouble.h"
#include "platform/ui/ImageList.h"
#include "rtl/core/expr/ExpEditorControl.h"
#include "rtl/core/params/param_list.h"

namespace kiv::test {

// Derives from QObject as well, because the kernel hands out image lists through a QObject
// pointer.
class TRecordingImages : public QObject, public platform::TImageList {
public:
    explicit TRecordingImages(int size) : platform::TImageList(size, size) {}
    struct Drawn {
        int index, x, y;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    // Mutable because Draw is const. Entries are added in drawing order and stay until a test
    // clears them.
    mutable std::vector<Drawn> drawn;
    // Large enough for the icon numbers in use, such as 2115, to be valid indexes.
    int Count() const override { return 100000; }
    void Draw(QPainter& painter, int x, int y, int index, bool = true) const override {
        drawn.push_back({index, x, y});
        // Neighbouring indexes get clearly different hues: 1 gives 37 and 10 gives 370 % 360 = 10.
        // Indexes 360 apart share a colour.
        painter.fillRect(x, y, Width(), Height(), QColor::fromHsv((index * 37) % 360, 200, 200));
    }
    std::vector<int> Indexes() const {
        std::vector<int> out;
        for (const Drawn& d : drawn) out.push_back(d.index);
        return out;
    }
};

// The map is sorted by id, so an index means the position in id order, not the order of insertion.
// For an unknown index or id the descriptor is left as the caller passed it.
class TFakeConsts : public TImplements<TInterfacedObject, IGlobalConsts> {
public:
    std::map<int32_t, TConstDescriptor> consts;
    int32_t GetCount() override { return static_cast<int32_t>(consts.size()); }
    void GetDescriptorByIndex(int32_t index, TConstDescriptor& d) override {
        if (index >= 0 && index < GetCount()) d = std::next(consts.begin(), index)->second;
    }
    void GetDescriptorByID(int32_t id, TConstDescriptor& d) override {
        auto it = consts.find(id);
        if (it != consts.end()) d = it->second;
    }
    // The value getters write nothing, so the caller's variables keep their contents.
    void GetInt(int32_t, int32_t&, TConstState&) override {}
    void GetDouble(int32_t, double&, TConstState&) override {}
    void GetString(int32_t, std::string&, TConstState&) override {}
    void GetDateTime(int32_t, double&, TConstState&) override {}
    void GetValue(int32_t, TConstValueContainer&) override {}
    void RefreshCache() override {}
    std::vector<uint8_t> GetResolvedConstantContent() override { return {}; }
};

class TEditorKernel : public TKernelDouble {
public:
    TRecordingImages images16{16};
    TRecordingImages images24{24};
    ComPtr<TFakeConsts> consts{new TFakeConsts};
    // The lists belong to the kernel and the caller borrows them. Any size other than size24x24
    // gets the 16-pixel list.
    void GetImageList(QObject*& list, TImageSize size) override { list = size == size24x24 ? &images24 : &images16; }
    ComPtr<IGlobalConsts> GetGlobalConsts() override { return consts; }
};

class TEditorProvider : public TImplements<TInterfacedObject, IExprDataProvider> {
public:
    // Fields of data source 1 by the last id of the path.
    std::map<int32_t, TUEExprDatasourceField> fields;
    // Not owned. Whoever sets it has to clear it before the list is destroyed.
    TParametersList* parameters = nullptr;
    std::vector<TUEExprDatasource> datasources;
    // Only data source 1 is known here, whatever datasources contains. The id is copied even when
    // the answer is false.
    bool GetDatasource(int32_t, int32_t id, TUEExprDatasource& ds) noexcept override {
        ds.ID = id;
        return id == 1;
    }
    bool GetFieldsInfo(int32_t, int32_t ds, const std::vector<int32_t>& path, double,
                       TUEExprDatasourceFields& infos) noexcept override {
        // The count check comes first because operator[] would otherwise add an empty field to the
        // map.
        if (ds != 1 || path.empty() || !fields.count(path.back())) return false;
        // Returns one entry, for the last step of the path, and not one for each step.
        infos = {fields[path.back()]};
        return true;
    }
    TParametersList* GetParameters(int32_t) noexcept override { return parameters; }
    void GetDatasources(int32_t, std::vector<TUEExprDatasource>& out) noexcept override { out = datasources; }
    bool GetFunctionInfo(int32_t, int32_t, TUEFunctionInfo&) noexcept override { return false; }
};

// A control over an expression with a provider, laid out on a 640 × 240 viewport.
class EditorFixture {
public:
    EditorFixture() {
        // The application object has to exist before the first widget is created.
        testing::App();
        kernel = ComPtr<TEditorKernel>(new TEditorKernel);
        provider = ComPtr<TEditorProvider>(new TEditorProvider);
        expression = std::make_unique<TUniversalExpression>(nullptr, kernel);
        expression->SetDataProvider(provider);
        control = std::make_unique<TExpressionEditorControl>();
        control->resize(640, 240);
        // The control gets its kernel first and the expression afterwards, by which time the
        // expression already has its provider.
        control->Init(kernel);
        control->SetExpression(expression.get());
    }
    ~EditorFixture() {
        // The control holds a plain pointer to the expression, so it goes first.
        control.reset();
        expression.reset();
    }
    void AddField(int32_t id, std::string caption, int32_t type, std::string path = {}, int32_t format = 0) {
        TUEExprDatasourceField f;
        f.ID = id;
        f.Caption = std::move(caption);
        f.Datatype = type;
        f.path = std::move(path);
        f.format = format;
        provider->fields[id] = f;
    }
    template <class E>
    E* NewElement() {
        // The element is only created here. The caller still has to put it into Elements().
        return new E(kernel, expression.get());
    }

    ComPtr<TEditorKernel> kernel;
    ComPtr<TEditorProvider> provider;
    std::unique_ptr<TUniversalExpression> expression;
    std::unique_ptr<TExpressionEditorControl> control;
};

}  // namespace kiv::test
