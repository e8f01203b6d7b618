// The automation server: the program serves the objects of registered class ids to other
// programs of the same user. A class is a descendant of TAutomationObject; its late-bound methods
// are its published (Q_INVOKABLE) methods named "a_" and the method name, each taking one
// TArguments*. Every class id is served on a local socket of its own in the user's private
// runtime folder ("automation-" and the class id's digits, ".sock"); a peer of another user is
// refused before anything it sent is read.
//
// The wire: each message is a 32-bit little-endian length and a QDataStream (Qt 6.0) body. A
// request starts with its operation (quint8); every reply starts with the HRESULT (qint32).
//   1 CreateInstance: QString iid, bool aggregated  -> quint32 object
//   2 GetIDsOfNames: quint32 object, QStringList names, QList<qint32> ids  -> QList<qint32> ids
//   3 Invoke: quint32 object, qint32 dispId, QVariantList args (the caller's order), bool
//     wantResult  -> QVariant result, QString source, QString description, qint32 code
//   4 Release: quint32 object
//   5 LockServer: bool lock
//   6 GetTypeInfoCount: quint32 object  -> quint32 count
//   7 GetTypeInfo: quint32 object
// The objects a connection made are released when it closes. GUI thread only.
#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtl/intf/ComBase.h"

namespace kiv {

inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
// An object id that the connection does not hold (released, or never made).
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);

inline constexpr GUID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");

// True when an argument begins with "-" or "/" and the rest is "AUTOMATION" or "EMBEDDING" in any
// letter case ("--automation" is none).
bool IsAutomationStart();

// The call handed to an automation method.
struct TArguments {
    const std::vector<QVariant>* _params = nullptr;  // in the caller's order
    QVariant* _return = nullptr;                     // nil when the caller asked for no result
};
int ArgCount(const TArguments& args);
// Index 0 is the caller's first argument. Outside the arguments, and for a kind other than the
// integers of 1, 2 and 4 bytes (signed and unsigned), the 4- and 8-byte reals, dates, texts and
// Booleans: an invalid (unassigned) value.
void GetArg(const TArguments& args, int index, QVariant& value);
// Stored when the caller asked for a result.
void SetResult(const TArguments& args, const QVariant& value);

// What an automation method's exception leaves the caller.
struct TExcepInfo {
    std::string source;       // the exception's class name
    std::string description;  // its message
    int32_t code = 0;
};

// The base of every automation object. A descendant declares the constructor
// Q_INVOKABLE explicit T(intptr_t params), which the class factory calls, and may name further
// interfaces it answers with Q_CLASSINFO("AutomationInterface", "{...}") entries.
class TAutomationObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("AutomationInterface", "{00020400-0000-0000-C000-000000000046}")

public:
    Q_INVOKABLE explicit TAutomationObject(intptr_t params);
    ~TAutomationObject() override;

    HRESULT GetTypeInfoCount(uint32_t& count);
    HRESULT GetTypeInfo(void** info);
    // Names are resolved from the last to the first; a new method's id is appended to the
    // object's table. An unknown name keeps the id the caller passed and gives
    // DISP_E_UNKNOWNNAME, while the others are still resolved.
    HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<int32_t>& ids);
    // An exception of the method: DISP_E_EXCEPTION, and info (when given) holds it.
    HRESULT Invoke(int32_t dispId, const std::vector<QVariant>& params, QVariant* result, TExcepInfo* info);

    intptr_t Params() const { return params_; }
    // The objects alive in the process.
    static int LiveCount();

private:
    intptr_t params_;
    std::vector<QMetaMethod> _methods;
};

// The class's published automation methods, in declaration order ("a_Add", ...).
std::vector<std::string> AutomationMethodNames(const QMetaObject& cls);

// While set, the application keeps running without a window; the first object sets it, the last
// one to go clears it.
bool AutomationRunning();

// Called with the reason when the last object goes and no form is left; by default the reason is
// logged and the event loop quits. Nil restores that.
using TAutomationTerminate = std::function<void(const char* reason)>;
void SetAutomationTerminateHook(TAutomationTerminate hook);

// Serves cls (TAutomationObject or a descendant) under clsid, each new object made with params; a
// class id served already is withdrawn first. Raises LastError when the socket cannot be made,
// Exception for a class that is no automation object.
void RegisterAutomationClass(const GUID& clsid, const QMetaObject& cls, intptr_t params);
// Whether a class id is served now.
bool AutomationClassesServed();
// Withdraws every class id (at the end of the program; objects already made live on with their
// connections).
void RevokeAutomationClasses();
// Where clsid is served: the socket's path.
std::string AutomationSocketPath(const GUID& clsid);

// The class factory of one class id.
class TAutomationServer {
public:
    TAutomationServer(const QMetaObject& cls, intptr_t params);
    // aggregated: made as a part of an outer object, which no class here allows.
    HRESULT CreateInstance(bool aggregated, const GUID& iid, TAutomationObject** object);
    // The interface named by its registry text ("{...}", any letter case).
    HRESULT CreateInstance(bool aggregated, const std::string& iid, TAutomationObject** object);
    HRESULT LockServer(bool lock);
    int Locks() const { return locks_; }

private:
    const QMetaObject* _class;
    intptr_t _params;
    int locks_ = 0;
};

}  // namespace kiv
