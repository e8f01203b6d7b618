// The forms host of the component tests: a form that runs its components' script events by
// noting them (with what the component shows scripts at that moment), tells whether it is the
// active form, and script call arguments as a script run time would hand them over.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "rtl/core/objects/CoreObjects.h"
#include "rtl/intf/script/runtime_intf.h"
#include "rtl/intf/script/script_intf.h"
#include "rtl/script/velmora_intf.h"
#include "rtl/tools/objects/ZvSystem.h"

namespace kiv::test {

// One script event as the form ran it.
struct TRanEvent {
    // The component whose event ran; TFormDouble leaves the three values below at their defaults
    // when it is null.
    QObject* sender = nullptr;
    std::string source;
    std::string name;
    // What the sender's properties held while its script ran.
    double receiveId = 0;
    // Copied while the event runs, because the next message overwrites the component's properties.
    std::string receiveText;
    bool localReceived = false;
};

// Takes the place of a real form as the parent of components. They reach it through its two
// interfaces, and a test steers it with active and onEvent.
class TFormDouble : public TImplements<TComponentWithInterface, IScriptExecutor, ITopBrowserActivityPresenter> {
public:
    TFormDouble() : TImplements(nullptr) {}

    void ExecuteEvent(TScriptEvent& event, const TJavaScriptVars& args) override {
        EXPECT_TRUE(args.empty()) << "component events have no arguments";
        TRanEvent ran;
        ran.sender = event.sender;
        ran.source = event.source;
        ran.name = event.name;
        if (event.sender) {
            // Read by name through Qt's property system, so this header needs no component class.
            // A sender without such a property gives 0, an empty text and false.
            ran.receiveId = event.sender->property("ReceiveId").toDouble();
            ran.receiveText = event.sender->property("ReceiveText").toString().toStdString();
            ran.localReceived = event.sender->property("LocalReceived").toBool();
        }
        // Noted before onEvent runs, so an event whose script throws still shows in Ran().
        ran_.push_back(ran);
        // Gets the local copy, not the element in the vector, which could move if the callback led
        // to another event.
        if (onEvent) onEvent(ran);
    }
    bool IsActive() override { return active; }

    const std::vector<TRanEvent>& Ran() const { return ran_; }
    bool active = true;
    // Runs inside each event (a script that fails raises from here).
    std::function<void(const TRanEvent&)> onEvent;

private:
    std::vector<TRanEvent> ran_;
};

// A form without a script run time.
class TPlainForm : public TComponentWithInterface {
public:
    TPlainForm() : TComponentWithInterface(nullptr) {}
};

// A script call's arguments: numbers and strings by index, with the type codes the engine gives.
class TArgumentsDouble final : public IArguments {
public:
    // Without values this is a call with no arguments.
    explicit TArgumentsDouble(TJavaScriptVars values = {}) : values_(std::move(values)) {}
    static TJavaScriptVar Number(double v) {
        TJavaScriptVar var;
        var.var_type = jvkDouble;
        var.double_value = v;
        return var;
    }
    static TJavaScriptVar Integer(int32_t v) {
        TJavaScriptVar var;
        var.var_type = jvkInteger;
        var.int_value = v;
        return var;
    }
    static TJavaScriptVar Text(std::string v) {
        TJavaScriptVar var;
        var.var_type = jvkString;
        var.string_value = std::move(v);
        return var;
    }

    HRESULT QueryInterface(const GUID&, void** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is fixed and Release deletes nothing: the object belongs to the test, usually as a
    // local variable.
    uint32_t AddRef() noexcept override { return 1; }
    uint32_t Release() noexcept override { return 1; }
    void* GetInternal() noexcept override { return this; }
    HRESULT GetContext(IScriptContext** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    int32_t GetCount() noexcept override { return static_cast<int32_t>(values_.size()); }
    // An index outside the list is no error here: the type is empty, numbers are 0 and texts are
    // empty.
    int32_t GetType(int32_t i) noexcept override { return In(i) ? values_[i].var_type : jvkEmpty; }
    // Cuts off the fraction, so 12.9 gives 12.
    int32_t GetInteger(int32_t i) noexcept override { return static_cast<int32_t>(GetDouble(i)); }
    double GetDouble(int32_t i) noexcept override {
        if (!In(i)) return 0;
        const TJavaScriptVar& v = values_[i];
        // Text is read by atof up to the first character that doesn't fit: "12abc" gives 12 and
        // "abc" gives 0.
        return v.var_type == jvkInteger  ? v.int_value
               : v.var_type == jvkString ? std::atof(v.string_value.c_str())
                                         : v.double_value;
    }
    void GetString(int32_t i, std::string& out) noexcept override {
        if (!In(i)) return out.clear();
        const TJavaScriptVar& v = values_[i];
        // std::to_string writes a double with six decimals, so 1.5 becomes "1.500000".
        out = v.var_type == jvkString    ? v.string_value
              : v.var_type == jvkInteger ? std::to_string(v.int_value)
                                         : std::to_string(v.double_value);
    }
    // Follows the numeric value, so the text "1" is true while the text "true" counts as 0 and is
    // false.
    int32_t GetBoolean(int32_t i) noexcept override { return GetDouble(i) != 0; }
    double GetDateTime(int32_t i) noexcept override { return GetDouble(i); }
    HRESULT GetObject(int32_t, IUnknown** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    void GetTaggedObject(int32_t i, std::vector<uint8_t>& out) noexcept override {
        out = In(i) ? values_[i].tagged_jso : std::vector<uint8_t>{};
    }
    HRESULT GetArray(int32_t, IScriptArray** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    void GetVar(int32_t i, TJavaScriptVar& out) noexcept override { out = In(i) ? values_[i] : TJavaScriptVar{}; }
    HRESULT GetThis(IUnknown** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Of the result setters only SetResultBoolean keeps its value; the others drop theirs.
    void SetResultEmpty() noexcept override {}
    void SetResultInteger(int32_t) noexcept override {}
    void SetResultDouble(double) noexcept override {}
    void SetResultString(const char*) noexcept override {}
    void SetResultBoolean(int32_t v) noexcept override { boolResult = v; }
    void SetResultDateTime(double) noexcept override {}
    void SetResultObject(IUnknown*) noexcept override {}
    void SetResultArray(IScriptArray*) noexcept override {}
    void SetResultVar(const TJavaScriptVar&) noexcept override {}
    HRESULT NewArray(IScriptArray** out) noexcept override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Only noted, nothing is thrown: a test that expects an error has to look at this field.
    void RaiseError(const char* message) noexcept override { error = message; }
    void RaiseErrorWithDetails(const char* message, const char* more) noexcept override {
        error = message;
        details = more;
    }

    std::string error;
    std::string details;
    int32_t boolResult = -1;  // -1: not set

private:
    // Tests for a negative index too, before the value is used to index the vector.
    bool In(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(values_.size()); }
    TJavaScriptVars values_;
};

}  // namespace kiv::test
