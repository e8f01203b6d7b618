// Script values and the host's TJavaScriptVar, both ways, and the library's wrappers of script
// arrays, objects and functions. A wrapper keeps its context alive.
#pragma once

#include <QJSValue>

#include "velmora/Objects.h"

namespace velmora {

class TScriptContext;

// Days since 1899-12-30 in local time, the host's date-time numbers, and script dates.
double DateTimeOf(const QJSValue& date);
QJSValue DateValue(QJSEngine& engine, double dateTime);

// The TJavaScriptVarKind of a script value: undefined is empty, null a nil object, an ArrayBuffer
// or typed array its bytes.
int32_t KindOf(TScriptContext& context, const QJSValue& value);
void ToVar(TScriptContext& context, const QJSValue& value, TJavaScriptVar& out);
// A value of another context's (an array, object or function) reads as null: values never cross
// engines.
QJSValue FromVar(TScriptContext& context, const TJavaScriptVar& value);
// The bytes of an ArrayBuffer or typed array; empty for other values.
std::vector<uint8_t> BytesOf(TScriptContext& context, const QJSValue& value);
// The host object behind a script value that wraps one; nil otherwise.
IUnknown* HostObjectOf(const QJSValue& value);
QString Utf8Text(const char* text);

// The readers that arguments and arrays share; none raises (a failure gives nil or empty).
void ReadText(const QJSValue& value, std::string& out) noexcept;
HRESULT ReadObject(TScriptContext& context, const QJSValue& value, IUnknown** out) noexcept;
HRESULT ReadArray(TScriptContext& context, const QJSValue& value, IScriptArray** out) noexcept;
void ReadVar(TScriptContext& context, const QJSValue& value, TJavaScriptVar& out) noexcept;

class TScriptArray final : public TInternal<IScriptArray> {
public:
    TScriptArray(TScriptContext& context, QJSValue array);
    const char* ClassName() const noexcept override { return "TScriptArray"; }
    const QJSValue& Value() const noexcept { return array_; }
    TScriptContext& Context() const noexcept { return context_; }

    int32_t GetLength() noexcept override;
    void SetLength(int32_t length) noexcept override;
    int32_t GetType(int32_t index) noexcept override;
    int32_t GetInteger(int32_t index) noexcept override;
    double GetDouble(int32_t index) noexcept override;
    void GetString(int32_t index, std::string& out) noexcept override;
    int32_t GetBoolean(int32_t index) noexcept override;
    double GetDateTime(int32_t index) noexcept override;
    HRESULT GetObject(int32_t index, IUnknown** out) noexcept override;
    HRESULT GetArray(int32_t index, IScriptArray** out) noexcept override;
    void GetVar(int32_t index, TJavaScriptVar& out) noexcept override;
    void SetVar(int32_t index, const TJavaScriptVar& value) noexcept override;

private:
    QJSValue At(int32_t index) const;
    ComPtr<IScriptContext> contextRef_;
    TScriptContext& context_;
    QJSValue array_;
};

class TScriptObject final : public TInternal<IScriptObject> {
public:
    TScriptObject(TScriptContext& context, QJSValue object);
    const char* ClassName() const noexcept override { return "TScriptObject"; }
    const QJSValue& Value() const noexcept { return object_; }
    TScriptContext& Context() const noexcept { return context_; }

    int32_t HasProperty(const char* name) noexcept override;
    void GetProperty(const char* name, TJavaScriptVar& out) noexcept override;
    void SetProperty(const char* name, const TJavaScriptVar& value) noexcept override;
    void GetPropertyNames(std::string& out) noexcept override;

private:
    ComPtr<IScriptContext> contextRef_;
    TScriptContext& context_;
    QJSValue object_;
};

class TScriptFunction final : public TInternal<IScriptFunction> {
public:
    TScriptFunction(TScriptContext& context, QJSValue function);
    const char* ClassName() const noexcept override { return "TScriptFunction"; }
    const QJSValue& Value() const noexcept { return function_; }
    TScriptContext& Context() const noexcept { return context_; }

    HRESULT Call(int32_t argc, const TJavaScriptVar* argv, TJavaScriptVar* result) noexcept override;

private:
    ComPtr<IScriptContext> contextRef_;
    TScriptContext& context_;
    QJSValue function_;
};

}  // namespace velmora
