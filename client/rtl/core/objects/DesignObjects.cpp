/*
 * Rebuilds a designed container's components from a tagged stream and turns class-info annotations
 * into inspector options, display names and component actions. The Find functions share one
 * lookup, ClassInfo, and parse the text it returns. An action provider walks its owner's
 * meta-objects during construction, asks FindComponentAction about the methods and has a maker
 * function build the actions; the design and run-time providers differ in the maker they pass.
 */
#include "rtl/core/objects/DesignObjects.h"

#include <QByteArray>
#include <QMetaClassInfo>
#include <QString>
#include <memory>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/tools/errors/SysLog.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {
namespace {

// Items of a container's stream.
constexpr TBinTag kTagComponent = 20;
constexpr TBinTag kTagComponentContent = 202;
constexpr TBinTag kTagAccessMask = 156;
constexpr TBinTag kTagName = 13;
constexpr TBinTag kTagAction = 19;
constexpr TBinTag kTagPopupMenu = 31;
constexpr TBinTag kTagComponentEnd = 21;

// The value of the class info "<kind>:<name>", searched from the most derived class on.
std::optional<QByteArray> ClassInfo(const QMetaObject& meta, const char* kind, const char* name) {
    const QByteArray key = QByteArray(kind) + ':' + name;
    int index = meta.indexOfClassInfo(key.constData());
    if (index < 0) return std::nullopt;
    return QByteArray(meta.classInfo(index).value());
}

// "<a>,<b>,..." as integers; false when one is not a number.
bool ParseIntegers(const QByteArray& text, std::vector<int32_t>& values) {
    // Splitting yields at least one part even for empty text, and an empty part is not a number.
    // So on success values holds at least one entry, which FindOI relies on when it reads
    // values[0]. On failure the parts read so far stay in values.
    for (const QByteArray& part : text.split(',')) {
        bool ok = false;
        values.push_back(part.trimmed().toInt(&ok));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int TLoadedList::Add() {
    items_.emplace_back();
    return Count() - 1;
}

// The pointer goes into the vector, so a later Add or LoadComponents may move the items and leave
// it dangling; keep the index or id instead.
TComponentDesc* TLoadedList::Get(int index) {
    KIV_ASSERT(index >= 0 && index < Count());
    return &items_[static_cast<size_t>(index)];
}

TComponentDesc* TLoadedList::ByID(int32_t id) {
    for (TComponentDesc& item : items_)
        if (item.id == id) return &item;
    return nullptr;
}

// Gathers a component's items in desc and copies them to the list at its end item. The component
// item must come first, because it resets desc and creates the object that the later items
// describe.
void TLoadedList::LoadComponents(TTaggedReader& reader, IComponentManager* manager, uint32_t accessMask,
                                 ILoadComponentContainer* container, QObject* owner) {
    TCreationEnv env;
    env.owner = owner;
    TComponentDesc desc;
    // The item of the component being read; -1 until one is created. It is forgotten at each new
    // component, so that the end of one the manager did not make cannot overwrite the item of
    // the one before.
    int index = -1;
    for (TBinTag tag = reader.NextTag(); tag != 0; tag = reader.NextTag()) {
        switch (tag) {
            case kTagComponent: {
                index = -1;
                reader.GetRaw(&env.header, sizeof env.header);
                std::unique_ptr<TMemoryTaggedReader> content;
                reader.GetStream(kTagComponentContent, content);
                uint32_t mask = accessMask;
                // The access mask is optional: any other item is handed back with TagBack so that
                // the main loop reads it, and the component gets the caller's accessMask.
                if (reader.NextTag() == kTagAccessMask)
                    mask = reader.GetUint();
                else
                    reader.TagBack();
                desc = {};
                env.reader = content.get();
                env.access_mask = mask;
                try {
                    // The item is added only after both the manager and the container have taken
                    // the component. An exception from either leaves index at -1, so the rest of
                    // that component's items are read without reaching the list.
                    if (QObject* component = manager->CreateComponent(env)) {
                        container->AddComponent(component);
                        index = Add();
                        desc.id = env.header.id;
                        desc.Component = component;
                        desc.AccessMask = mask;
                    }
                } catch (const std::exception& e) {
                    PutException(e);
                }
                // content is destroyed at the end of this block while env serves the whole loop,
                // so its pointer must not stay behind.
                env.reader = nullptr;
                break;
            }
            case kTagName: {
                std::u16string name;
                reader.GetAnsi(name);
                if (index >= 0 && desc.Component) desc.Component->setObjectName(QString::fromStdU16String(name));
                break;
            }
            case kTagAction:
                reader.GetRaw(&desc.Action, kStoredTagActionSize);
                desc.ActionLoaded = true;
                break;
            case kTagPopupMenu: desc.popupmenu_id = reader.GetInt(); break;
            case kTagComponentEnd:
                // The item added above stays empty until this copy.
                if (index >= 0) items_[static_cast<size_t>(index)] = desc;
                desc = {};
                break;
            default: break;  // NextTag skips it
        }
    }
}

// ---------------------------------------------------------------------------------------------

OI::OI(uint32_t aFlags, const std::vector<int32_t>& images) : flags(aFlags) {
    // Without images image_index keeps its default 0. The text "2,4" arrives as flags 2 and images
    // {4}: image_index becomes 4 and overlay_images stays empty.
    if (images.empty()) return;
    image_index = images[0];
    overlay_images.assign(images.begin() + 1, images.end());
}

void OI::AssignTo(TPropOptions& options) const {
    options.flags = flags;
    options.image_index = image_index;
    options.overlay_images = overlay_images;
}

std::optional<OI> FindOI(const QMetaObject& meta, const char* propertyName) {
    std::optional<QByteArray> text = ClassInfo(meta, "OI", propertyName);
    std::vector<int32_t> values;
    if (!text || !ParseIntegers(*text, values)) return std::nullopt;
    return OI(static_cast<uint32_t>(values[0]), std::vector<int32_t>(values.begin() + 1, values.end()));
}

std::optional<TR> FindTR(const QMetaObject& meta, const char* propertyName) {
    std::optional<QByteArray> text = ClassInfo(meta, "TR", propertyName);
    if (!text) return std::nullopt;
    return TR(text->toStdString());
}

std::optional<ComponentAction> FindComponentAction(const QMetaObject& meta, const char* methodName) {
    std::optional<QByteArray> text = ClassInfo(meta, "ComponentAction", methodName);
    if (!text) return std::nullopt;
    // Only the first comma separates, so a caption may contain commas: "3,Save, close" gives id 3
    // and caption "Save, close". Text without a comma or with a non-numeric id gives nothing.
    int comma = text->indexOf(',');
    bool ok = false;
    int32_t id = text->left(comma).trimmed().toInt(&ok);
    if (comma < 0 || !ok) return std::nullopt;
    return ComponentAction(id, text->mid(comma + 1).toStdString());
}

// ---------------------------------------------------------------------------------------------

TComponentActionProvider::TAction::TAction(TComponentActionProvider* provider, const QMetaMethod& method,
                                           const ComponentAction& attr)
    : TCustomActionWithInterface(provider),
      FMethod(method),
      FProvider(provider),
      FId(attr.FId),
      FCaption(attr.FCaption) {}

bool TComponentActionProvider::TAction::Execute() {
    if (!OnExecute) return false;
    OnExecute();
    return true;
}

TComponentActionProvider::TComponentActionProvider(QObject* owner, TActionMaker makeAction)
    : TComponentWithInterface(owner) {
    KIV_ASSERT(owner);
    std::vector<QByteArray> seen;
    // Going from the derived class to its bases lets the most derived annotated method of a name
    // win. methodOffset limits each step to the methods that class declares itself.
    for (const QMetaObject* meta = owner->metaObject(); meta; meta = meta->superClass()) {
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            QMetaMethod method = meta->method(i);
            QByteArray name = method.name();
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            // The lookup starts at the declaring class but includes its bases, so a method
            // declared again without an annotation takes the inherited one.
            std::optional<ComponentAction> attr = FindComponentAction(*meta, name.constData());
            if (!attr) continue;
            seen.push_back(name);
            // The derived provider is not constructed yet, so a virtual call would not reach it.
            // The maker is therefore a plain function pointer, and it must not use the derived
            // part of the provider.
            FActions.push_back(makeAction(this, method, *attr));
        }
    }
}

TComponentActionProvider::TAction* TComponentActionProvider::Action(int index) const {
    KIV_ASSERT(index >= 0 && index < Count());
    return FActions[static_cast<size_t>(index)];
}

TComponentActionProvider::TAction* TComponentActionProvider::ActionByID(int32_t id) const {
    // Duplicate ids are not rejected: the first match wins, so a derived class's action hides a
    // base's with the same id.
    for (TAction* action : FActions)
        if (action->Id() == id) return action;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

void TDesignComponentActionProvider::TDesignAction::GetActionInfo(TActionInfo& info) const {
    info.id = Id();
    info.images = nullptr;
    info.image_index = -1;
    info.name = Caption();
    info.hint = Caption();
}

TagAction TDesignComponentActionProvider::TDesignAction::GetActionTag() {
    TagAction tag;
    // The tag keeps the id in one byte, so ids must lie in 0 to 255 to be told apart.
    tag.action_id = static_cast<uint8_t>(Id());
    // The result is used unchecked; the provider's constructor asserts that the owner has this
    // interface.
    tag.component_id = QueryObject<IDesignComponent>(Provider()->Component())->GetID();
    tag.namespace_ = 2;
    return tag;
}

std::string TDesignComponentActionProvider::TDesignAction::GetObjectName() {
    if (ComPtr<IDescribable> described = QueryObject<IDescribable>(Provider()->Component()))
        return described->GetDescription() + " [" + Caption() + "]";
    return Caption();
}

TDesignComponentActionProvider::TDesignComponentActionProvider(QObject* owner)
    : TImplements(owner,
                  [](TComponentActionProvider* provider, const QMetaMethod& method,
                     const ComponentAction& attr) -> TAction* { return new TDesignAction(provider, method, attr); }) {
    KIV_ASSERT(QueryObject<IDesignComponent>(owner));
}

void TDesignComponentActionProvider::GetActionInfo(int32_t index, TActionInfo& info) {
    // The cast holds because the constructor's maker creates TDesignAction objects.
    static_cast<TDesignAction*>(Action(index))->GetActionInfo(info);
}

void TDesignComponentActionProvider::GetActionInfoByID(int32_t id, TActionInfo& info) {
    // An unknown id leaves info as the caller passed it.
    if (TAction* action = ActionByID(id)) static_cast<TDesignAction*>(action)->GetActionInfo(info);
}

TRuntimeComponentActionProvider::TRuntimeAction::TRuntimeAction(TComponentActionProvider* provider,
                                                                const QMetaMethod& method, const ComponentAction& attr)
    : TAction(provider, method, attr) {
    // A direct connection runs the method in the caller's thread, before Execute returns. The
    // captured this stays valid because the handler is a member of the same action.
    OnExecute = [this] { FMethod.invoke(Provider()->Component(), Qt::DirectConnection); };
}

TRuntimeComponentActionProvider::TRuntimeComponentActionProvider(QObject* owner)
    : TImplements(owner,
                  [](TComponentActionProvider* provider, const QMetaMethod& method,
                     const ComponentAction& attr) -> TAction* { return new TRuntimeAction(provider, method, attr); }) {}

// ---------------------------------------------------------------------------------------------

ComPtr<IPropertyEditorFactory> PropertyEditorFactory(IKivoraKernel* kernel, TPropertyEditorFactoryFunc func) {
    return ComPtr<IPropertyEditorFactory>(new TPropertyEditorFactoryF(kernel, std::move(func)));
}

}  // namespace kiv
