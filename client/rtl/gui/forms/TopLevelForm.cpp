#include "rtl/gui/forms/TopLevelForm.h"

#include <QApplication>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QShowEvent>
#include <map>

#include "rtl/gui/forms/Screen.h"
#include "rtl/gui/forms/TopLevelFormSDI.h"

namespace kiv {

TTopLevelFormContainerFactory TopLevelFormContainerFactory = nullptr;

namespace {

std::map<std::string, TFormResource>& Resources() {
    static std::map<std::string, TFormResource> resources;
    return resources;
}

// The frame window the form lives in directly, nil when it lives elsewhere.
TTopLevelFormWindow* FrameOf(const QWidget* form) { return qobject_cast<TTopLevelFormWindow*>(form->parentWidget()); }

// The container the form is docked in: the nearest ancestor answering the interface (a tab page
// sits inside the container's tab widget).
ComPtr<ITopLevelFormContainer> ContainerOf(const QWidget* form, QWidget** where = nullptr) {
    for (QWidget* w = form->parentWidget(); w; w = w->parentWidget()) {
        if (ComPtr<ITopLevelFormContainer> c = SupportsIntf<ITopLevelFormContainer>(w)) {
            if (where) *where = w;
            return c;
        }
    }
    return nullptr;
}

}  // namespace

void RegisterFormResource(const QMetaObject& formClass, TFormResource resource) {
    Resources()[formClass.className()] = std::move(resource);
}

TTopLevelForm::TTopLevelForm(QWidget* owner, const QMetaObject* formClass, bool skipDfmLoading)
    : QWidget(owner), SkipDfmLoading(skipDfmLoading) {
    if (formClass && formClass != &staticMetaObject && !SkipDfmLoading)
        LoadFormResource(*formClass);
    else
        resize(800, 600);
}

TTopLevelForm::~TTopLevelForm() = default;

void TTopLevelForm::LoadFormResource(const QMetaObject& formClass) {
    std::vector<const TFormResource*> chain;  // newest first
    for (const QMetaObject* m = &formClass; m && m != &staticMetaObject; m = m->superClass()) {
        auto it = Resources().find(m->className());
        if (it != Resources().end()) chain.push_back(&it->second);
    }
    if (chain.empty()) {
        // The class's own name, as the user knows it, without its namespaces.
        std::string name = formClass.className();
        if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
        throw EResNotFound("Resource " + name + " not found");
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) (**it)(this);
}

void TTopLevelForm::MakeTopLevelForm() {
    hide();
    for (QWidget* form : ScreenForms()) {
        if (ComPtr<ITopLevelFormContainer> container = SupportsIntf<ITopLevelFormContainer>(form)) {
            container->AddTopLevelForm(this);
            return;
        }
    }
    if (TopLevelFormContainerFactory) {
        if (ComPtr<ITopLevelFormContainer> container = TopLevelFormContainerFactory()) {
            container->AddTopLevelForm(this);
            return;
        }
    }
    auto* window = new TTopLevelFormWindow;
    window->Init(this);
}

void TTopLevelForm::Close() {
    if (TTopLevelFormWindow* window = FrameOf(this)) {
        window->close();
    } else if (ComPtr<ITopLevelFormContainer> container = ContainerOf(this)) {
        container->CloseTopLevelForm(this);
    }
}

void TTopLevelForm::Show() {
    setVisible(true);
    if (TTopLevelFormWindow* window = FrameOf(this)) window->ShowControl(this);
}

bool TTopLevelForm::IsActiveForm() const {
    if (TTopLevelFormWindow* window = FrameOf(this)) return window->isActiveWindow();
    QWidget* where = nullptr;
    if (ComPtr<ITopLevelFormContainer> container = ContainerOf(this, &where))
        return where->window() == ScreenActiveForm() && container->GetActiveTopLevelForm() == this;
    return false;
}

void TTopLevelForm::SetActiveControl(QWidget* Value) {
    if (Value == _activeControl) return;
    if (Value && isVisible() && window()->isVisible()) Value->setFocus();
    _activeControl = Value;
}

void TTopLevelForm::SetCaption(const QString& Value) {
    _caption = Value;
    FullCaptionChanged();
}

void TTopLevelForm::FullCaptionChanged() {
    if (TTopLevelFormWindow* window = FrameOf(this)) window->UpdateCaption();
}

void CheckComponentName(const QString& NewName) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!NewName.isEmpty() && !identifier.match(NewName).hasMatch())
        throw EComponentError("''" + NewName.toStdString() + "'' is not a valid component name");
}

void TTopLevelForm::SetName(const QString& NewName) {
    CheckComponentName(NewName);
    const QString old = objectName();
    if (NewName == old) return;
    // The owner's published reference of that name, when it has one.
    auto setOwnerField = [this](const QString& name, QObject* value) {
        QObject* owner = parent();
        if (!owner || name.isEmpty()) return;
        const QMetaObject* m = owner->metaObject();
        const int index = m->indexOfProperty(name.toUtf8().constData());
        if (index < 0) return;
        QMetaProperty p = m->property(index);
        if (p.isWritable() && (p.metaType().flags() & QMetaType::PointerToQObject))
            p.write(owner, QVariant::fromValue(value));
    };
    setOwnerField(old, nullptr);
    setObjectName(NewName);
    setOwnerField(NewName, this);
}

QList<QAction*> TTopLevelForm::GetCustomStatusBarDebugMenu() { return {}; }
bool TTopLevelForm::CloseQuery() { return true; }
bool TTopLevelForm::ProcessShortCut(platform::TVirtualKey, platform::TShiftState) { return false; }

bool TTopLevelForm::SetFocusedControl(QWidget* Control) {
    _activeControl = Control;
    return true;
}

bool TTopLevelForm::IsOutOfApplication() { return false; }
QString TTopLevelForm::GetFullCaption() { return _caption; }

bool TTopLevelForm::TryGetKeyData(std::string&, std::vector<uint8_t>&) { return false; }
void TTopLevelForm::BeforeActivate() {}
bool TTopLevelForm::AllowStoreInConfig() { return true; }

HRESULT TTopLevelForm::QueryInterface(const GUID& iid, void** out) noexcept {
    if (!out) return E_POINTER;
    if (iid == IUnknown::IID) {
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t TTopLevelForm::AddRef() noexcept { return static_cast<uint32_t>(-1); }
uint32_t TTopLevelForm::Release() noexcept { return static_cast<uint32_t>(-1); }

void TTopLevelForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_activeControl && _activeControl->focusPolicy() != Qt::NoFocus && _activeControl->isEnabled())
        _activeControl->setFocus();
}

TTopLevelForm* GetTopLevelForm() {
    QWidget* active = ScreenActiveForm();
    if (!active) return nullptr;
    if (auto* window = qobject_cast<TTopLevelFormWindow*>(active)) return window->Form();
    if (ComPtr<ITopLevelFormContainer> container = SupportsIntf<ITopLevelFormContainer>(active))
        return container->GetActiveTopLevelForm();
    return qobject_cast<TTopLevelForm*>(active);
}

}  // namespace kiv
