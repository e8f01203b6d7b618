// The automation server on the user's session bus: each class id served owns the bus name
// AutomationBusName(clsid), so that the bus can start the program for a client (the registration
// writes the bus's service file). The objects:
//   /  com.norvane.Quorvel.Automation.CreateInstance(s iid) -> o   a new object of the class
//   /objects/<n>  com.norvane.Quorvel.Automation.Release()         the caller lets it go
//   /objects/<n>  any other member: the automation method of that name ("about" calls a_about),
//                 its arguments those of the call (variants are taken apart), its result the
//                 method's result as a variant, none when it sets none.
// An object belongs to the caller that made it and goes when that caller leaves the bus. An error
// of a method reaches the caller as the error "com.norvane.Quorvel.Automation." and the exception's
// class, with the exception's message; a name without method gives
// org.freedesktop.DBus.Error.UnknownMethod. A caller that runs as another user is refused
// (org.freedesktop.DBus.Error.AccessDenied) before its call is looked at. GUI thread only.
#pragma once

#include <QMetaObject>
#include <cstdint>
#include <string>

#include "rtl/intf/ComBase.h"

namespace kiv {

inline constexpr char kAutomationBusInterface[] = "com.norvane.Quorvel.Automation";

// "com.norvane.Quorvel.Automation.C" and the 32 hexadecimal digits of the class id in upper case.
std::string AutomationBusName(const GUID& clsid);

// Serves cls under clsid on the session bus, each new object made with params; false (logged)
// when there is no session bus or the name is owned by another process. A class id served already
// is withdrawn first.
bool ServeAutomationClassOnBus(const GUID& clsid, const QMetaObject& cls, intptr_t params);
// Whether the user has a session bus: without one a registered automation server cannot be
// started for its clients, so the registration has nothing to act on.
bool SessionBusAvailable();
// Withdraws every class id from the bus and releases the objects made there.
void RevokeAutomationClassesOnBus();

}  // namespace kiv
