// How scripts reach a host object: a proxy whose traps call this wrapper, which holds one reference
// to the object until the engine collects it. Published methods are called with a TArguments over
// the script's arguments.
#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

#include "velmora/Objects.h"

namespace velmora {

class TScriptContext;

class THostBridge final : public QObject, public THeapObject {
    Q_OBJECT
public:
    // The name under which a proxy answers its wrapper; no script name has this form.
    static const QString kBridgeKey;

    // Holds the one reference of resolver, the object's resolver; object is the interface the
    // host handed over, given back as it was.
    THostBridge(TScriptContext& context, IUnknown* object, ComPtr<IPropertyResolver> resolver);
    ~THostBridge() override;
    IUnknown* Object() const noexcept { return object_; }

    // The TResolveKind of a name.
    Q_INVOKABLE int kind(const QString& name);
    Q_INVOKABLE QJSValue get(const QString& name);
    Q_INVOKABLE bool set(const QString& name, const QJSValue& value);
    Q_INVOKABLE QJSValue call(const QString& name, const QJSValue& args);

private:
    TResovleInfo Resolve(const QString& name);

    TScriptContext& context_;
    IUnknown* object_;
    ComPtr<IPropertyResolver> resolver_;
};

// The arguments of one call of a host method; it lives for the call only.
class TArguments final : public IArguments {
public:
    TArguments(TScriptContext& context, IUnknown* self, const QJSValue& args);

    HRESULT QueryInterface(const GUID& iid, void** out) noexcept override;
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void* GetInternal() noexcept override { return this; }

    HRESULT GetContext(IScriptContext** out) noexcept override;
    int32_t GetCount() noexcept override { return count_; }
    int32_t GetType(int32_t index) noexcept override;
    int32_t GetInteger(int32_t index) noexcept override;
    double GetDouble(int32_t index) noexcept override;
    void GetString(int32_t index, std::string& out) noexcept override;
    int32_t GetBoolean(int32_t index) noexcept override;
    double GetDateTime(int32_t index) noexcept override;
    HRESULT GetObject(int32_t index, IUnknown** out) noexcept override;
    void GetTaggedObject(int32_t index, std::vector<uint8_t>& out) noexcept override;
    HRESULT GetArray(int32_t index, IScriptArray** out) noexcept override;
    void GetVar(int32_t index, TJavaScriptVar& out) noexcept override;
    HRESULT GetThis(IUnknown** out) noexcept override;
    void SetResultEmpty() noexcept override;
    void SetResultInteger(int32_t value) noexcept override;
    void SetResultDouble(double value) noexcept override;
    void SetResultString(const char* value) noexcept override;
    void SetResultBoolean(int32_t value) noexcept override;
    void SetResultDateTime(double value) noexcept override;
    void SetResultObject(IUnknown* value) noexcept override;
    void SetResultArray(IScriptArray* value) noexcept override;
    void SetResultVar(const TJavaScriptVar& value) noexcept override;
    HRESULT NewArray(IScriptArray** out) noexcept override;
    void RaiseError(const char* message) noexcept override;
    void RaiseErrorWithDetails(const char* message, const char* details) noexcept override;

    const QJSValue& Result() const noexcept { return result_; }
    bool Raised() const noexcept { return raised_; }
    const QString& ErrorMessage() const noexcept { return message_; }
    const QString& ErrorDetails() const noexcept { return details_; }

private:
    QJSValue At(int32_t index) const;

    TScriptContext& context_;
    IUnknown* self_;
    QJSValue args_;
    int32_t count_;
    QJSValue result_;
    bool raised_ = false;
    QString message_;
    QString details_;
};

}  // namespace velmora
