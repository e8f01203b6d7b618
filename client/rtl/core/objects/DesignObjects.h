// The designer object model over QObject: the list of components read back from a designed
// container's stream, the base of objects shown in the object inspector, the inspector's
// annotations of published properties and the component actions, the action providers and the
// property-editor factories.
//
// Published properties are Q_PROPERTYs; their annotations and a component's actions are class
// infos of the same class, so that designers, the inspector and scripts share one reflection:
//   Q_CLASSINFO("OI:Caption", "1,5,7")          inspector flags 1, image 5, overlay image 7
//   Q_CLASSINFO("TR:Caption", "Заголовок")      the property's display name
//   Q_CLASSINFO("ComponentAction:Refresh", "3,Обновить")
//                                               the Q_INVOKABLE method Refresh is action 3
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rtl/intf/design/design_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv {

// ---------------------------------------------------------------------------------------------
// The components of a designed container

class TLoadedList {
public:
    // Appends an empty item; answers its index.
    int Add();
    int Count() const { return static_cast<int>(items_.size()); }
    // Asserts that index is in range.
    TComponentDesc* Get(int index);
    // The first item with that id, nil when none.
    TComponentDesc* ByID(int32_t id);

    // Reads a container's components: each is made by the manager (its CreateComponent), handed
    // to the container and described by an item of the list. A component that fails to load is
    // written to the log and the others are read on.
    void LoadComponents(TTaggedReader& reader, IComponentManager* manager, uint32_t accessMask,
                        ILoadComponentContainer* container, QObject* owner);

private:
    std::vector<TComponentDesc> items_;
};

// ---------------------------------------------------------------------------------------------
// Objects shown in the object inspector. Counted like components: the count never frees the
// object, and destroying it while referenced is reported.

class TInspectableObject : public TImplements<TComponentWithInterface, IInspectable> {
    Q_OBJECT
public:
    using TImplements::TImplements;

    std::string GetObjectName() override { return {}; }
    void GetTranslations(TTranslationArray&) override {}
    void GetPropOptions(const std::string&, TPropOptions&) override {}
    QObject* GetPropObject(const std::string&) override { return nullptr; }
};

// ---------------------------------------------------------------------------------------------
// Annotations

// The inspector's options of a published property.
struct OI {
    uint32_t flags = 0;
    int32_t image_index = 0;
    std::vector<int32_t> overlay_images;

    explicit OI(uint32_t aFlags) : flags(aFlags) {}
    // The first image is the property's image, the others its overlays.
    OI(uint32_t aFlags, const std::vector<int32_t>& images);
    void AssignTo(TPropOptions& options) const;
};

// A published property's display name.
struct TR {
    std::string translation;
    explicit TR(std::string aTranslation) : translation(std::move(aTranslation)) {}
};

// An action of a component.
struct ComponentAction {
    int32_t FId = 0;
    std::string FCaption;
    ComponentAction(int32_t id, std::string caption) : FId(id), FCaption(std::move(caption)) {}
};

// The annotations of a class (its own or inherited), nothing when it has none for that name.
std::optional<OI> FindOI(const QMetaObject& meta, const char* propertyName);
std::optional<TR> FindTR(const QMetaObject& meta, const char* propertyName);
std::optional<ComponentAction> FindComponentAction(const QMetaObject& meta, const char* methodName);

// ---------------------------------------------------------------------------------------------
// Action providers: the actions of their owner component, found from its annotated methods.

class TComponentActionProvider : public TComponentWithInterface {
    Q_OBJECT
public:
    class TAction : public TCustomActionWithInterface {
    public:
        TAction(TComponentActionProvider* provider, const QMetaMethod& method, const ComponentAction& attr);
        int32_t Id() const { return FId; }
        const std::string& Caption() const { return FCaption; }
        TComponentActionProvider* Provider() const { return FProvider; }
        // Runs the execute handler; false when the action has none.
        bool Execute();

    protected:
        std::function<void()> OnExecute;
        const QMetaMethod FMethod;

    private:
        TComponentActionProvider* const FProvider;
        const int32_t FId;
        const std::string FCaption;
    };
    using TActionMaker = TAction* (*)(TComponentActionProvider* provider, const QMetaMethod& method,
                                      const ComponentAction& attr);

    // The owner's component; the actions belong to the provider.
    QObject* Component() const { return parent(); }
    int Count() const { return static_cast<int>(FActions.size()); }
    TAction* Action(int index) const;
    TAction* ActionByID(int32_t id) const;

protected:
    // Makes one action with makeAction for each method of owner's class (most derived class
    // first, each class's methods in declaration order) that carries a ComponentAction.
    TComponentActionProvider(QObject* owner, TActionMaker makeAction);

    std::vector<TAction*> FActions;  // children of the provider
};

// The actions of a design component.
class TDesignComponentActionProvider : public TImplements<TComponentActionProvider, IDesignActionProvider> {
    Q_OBJECT
public:
    class TDesignAction : public TImplements<TComponentActionProvider::TAction, IDesignAction, IInspectable> {
    public:
        using TImplements::TImplements;
        void GetActionInfo(TActionInfo& info) const;
        TagAction GetActionTag() override;
        std::string GetObjectName() override;
        void GetTranslations(TTranslationArray&) override {}
        void GetPropOptions(const std::string&, TPropOptions& options) override { options.flags = 1; }
        QObject* GetPropObject(const std::string&) override { return nullptr; }
    };

    // Asserts that owner implements IDesignComponent.
    explicit TDesignComponentActionProvider(QObject* owner);

    int32_t GetActionCount() override { return Count(); }
    void GetActionInfo(int32_t index, TActionInfo& info) override;
    void GetActionInfoByID(int32_t id, TActionInfo& info) override;
    QObject* GetAction(int32_t index) override { return Action(index); }
    QObject* GetActionByID(int32_t id) override { return ActionByID(id); }
};

// The actions of a run-time component: executing one calls the component's method.
class TRuntimeComponentActionProvider : public TImplements<TComponentActionProvider, IActionProvider> {
    Q_OBJECT
public:
    class TRuntimeAction : public TComponentActionProvider::TAction {
    public:
        TRuntimeAction(TComponentActionProvider* provider, const QMetaMethod& method, const ComponentAction& attr);
    };

    explicit TRuntimeComponentActionProvider(QObject* owner);
    QObject* GetAction(int32_t id) override { return ActionByID(id); }
};

// ---------------------------------------------------------------------------------------------
// Property-editor factories

using TPropertyEditorFactoryFunc =
    std::function<ComPtr<IPropertyEditor>(IKivoraKernel* kernel, const TPropertyEditorEnv& env)>;

class TPropertyEditorFactory : public TImplements<TInterfacedObject, IPropertyEditorFactory> {};

class TPropertyEditorFactoryF : public TPropertyEditorFactory {
public:
    TPropertyEditorFactoryF(IKivoraKernel* kernel, TPropertyEditorFactoryFunc func)
        : FKernel(kernel), FFunc(std::move(func)) {}
    ComPtr<IPropertyEditor> CreatePropertyEditor(const TPropertyEditorEnv& env) override {
        return FFunc(FKernel.Get(), env);
    }

private:
    ComPtr<IKivoraKernel> FKernel;
    TPropertyEditorFactoryFunc FFunc;
};

// A factory whose editors func makes, given the kept kernel and the environment.
ComPtr<IPropertyEditorFactory> PropertyEditorFactory(IKivoraKernel* kernel, TPropertyEditorFactoryFunc func);

// ---------------------------------------------------------------------------------------------
// Reference-counted bases of what modules hand to the designers

// An editor that shows nothing and changes nothing until its descendant says otherwise.
class TPropertyEditor : public TImplements<TInterfacedObject, IPropertyEditor> {
public:
    void GetOptions(TPropOptions&) override {}
    std::string GetValue() override { return {}; }
    void EditButtonClick() override {}
    void ClearValue() override {}
    bool IsReadOnly() override { return false; }
    void UpdateValue() override {}
};

// What a module's IFormControlProvider hands out for a control type.
class TControlFactory : public TImplements<TInterfacedObject, IControlFactory> {};

// What a module's IDesignComponentProvider hands out for a component type: it keeps the kernel it
// was made with for the components it makes.
class TComponentFactory : public TImplements<TInterfacedObject, IComponentFactory> {
public:
    explicit TComponentFactory(IKivoraKernel* kernel) : FKernel(kernel) {}
    IKivoraKernel* Kernel() const { return FKernel.Get(); }

private:
    ComPtr<IKivoraKernel> FKernel;
};

}  // namespace kiv
