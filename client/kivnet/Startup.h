// What the library's three exports do, and the library-wide values they keep. The library has no
// start-up of its own: the host calls Initialize once after loading it, and everything the
// library needs is set up inside that call, on the host's memory manager. The values are written
// only by the exports, on the host's GUI thread, and read by every thread afterwards.
#pragma once

#include <cstdint>

#include "kivnet/adt/core/AdtString.h"
#include "kivnet/adt/host/LibraryValues.h"

namespace kiv {
class IByteDynArrayManager;
class IHostInfo;
class IKivoraSession;
class IMemoryManager;
class IStringManager;
class IUnknown;
class IWideStringManager;
struct TSessionParams;
}  // namespace kiv

namespace kivnet {

// In this order: the host's manager becomes the library's heap (one reference, never released;
// a later call that brings another manager keeps the first, and logs that);
// the static objects are built on it; the host's callbacks are kept (no reference); the log-name
// template is kept without a ".xxx" extension; the log tail is kept; the crash handler is
// installed, on the calling thread and on every library thread to come; numbers become decimals
// through FormatDoubleThroughHost. Answers 0. A start-up that fails is logged, and no session is
// made afterwards.
int32_t Initialize(kiv::IMemoryManager* memoryManager, const char* logFileNameTemplate, int32_t logTail,
                   kiv::IHostInfo* hostInfo) noexcept;

// A new session for params, stored into *session and answered (nil on failure). A record of
// another size is refused before anything of it is read or kept; otherwise its managers and port
// become the library's. Nothing escapes: a session that cannot be built is logged and gives nil.
kiv::IKivoraSession* CreateKivoraSession(kiv::IKivoraSession** session, const kiv::TSessionParams* params) noexcept;

// "class " and the class name of the library's object behind obj, cut to bufferSize - 1
// characters and terminated; false, the buffer untouched, when there is none.
bool TryGetClassName(kiv::IUnknown* obj, char* buffer, int32_t bufferSize) noexcept;

// The host's text of a number, made by the string manager of the last session record (the host's
// FloatToString); using it before any session record is misuse of the library.
void FormatDoubleThroughHost(double value, adt::String& out);

// Builds the session object for a record that passed the size check; answers one reference, or
// nil. The session code registers it; until then no session is made.
using SessionFactory = kiv::IKivoraSession* (*)(const kiv::TSessionParams& params);
void SetSessionFactory(SessionFactory factory) noexcept;

// The library-wide values are kept by the base library; the domain code names them as its own.
using adt::ByteDynArrayManager;
using adt::DefaultServerPort;
using adt::HostInfo;
using adt::LogFileNameTemplate;
using adt::LogTail;
using adt::StringManager;
using adt::WideStringManager;

}  // namespace kivnet
