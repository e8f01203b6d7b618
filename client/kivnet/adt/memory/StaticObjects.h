// The library's process-wide objects (locks, events, queues, lists, caches, texts) are built by an
// explicit start-up, after the host's memory manager is in place, in one fixed order; loading the
// library builds and allocates nothing. Each unit defines its objects at namespace scope as
// StaticObject<T> with its place in the order. The objects are never destroyed: they live until
// the process ends.
#pragma once

#include <cstdint>
#include <new>

#include "kivnet/adt/hooks/FailureHooks.h"

namespace adt {

// Places in the start-up order; an object is built after every object of an earlier place, and
// objects of one place in the order in which they were registered.
enum class StaticOrder : uint8_t {
    CertificateStoreNames = 1,
    GostHashAlgorithms,
    FileTrackingThread,
    AsyncRequestErrors,
    ServerLogRecords,
    LoadedBlobStorage,
    LoadedBlobStorageInterface,
    BlobValues,
    CachedCursorsLock,
    CursorRowCaches,
    LiveDatamodels,
    DatamodelProfileHistory,
    DelayedDatamodelReleases,
    SessionMonitorLog,
    UniqueNumbersLock,
    NodeContentCache,
    RequestStatesLock,
    RequestResultsEvent,
    RequestQueueEvent,
    RequestQueues,  // four queues
    ChunkQueue = 24,
    CancelledRequests,
    MetadataLockQueue,
    RequestsLock,
    MetadataLocksLock,
    AgentSessions,
    AgentSessionsLock,
    RequestResultsLock,
    RequestLog,
    PerformanceRequestLog,
    DatamodelStatistics,
    RowsetMetadataLock,
    RowsetDefaultField,
    RequestInspector,
    RequestInspectorLock,
    ConnectionTexts,  // seven narrow texts and one wide text
    LogCutText = 47,
    SysLogLock,
    ErrLogLock,
    StdWriterLock,
    LogPendingLines,
    LogWriterTexts,
    SocketLibraryStarted,
};

class StaticObjectEntry {
public:
    StaticObjectEntry(const StaticObjectEntry&) = delete;
    StaticObjectEntry& operator=(const StaticObjectEntry&) = delete;
    bool IsBuilt() const noexcept { return built_; }
    StaticOrder Order() const noexcept { return order_; }

protected:
    // Takes its place in the order; allocates nothing.
    explicit StaticObjectEntry(StaticOrder order) noexcept;
    ~StaticObjectEntry() = default;
    virtual void Build() = 0;

private:
    friend void StartStaticObjects();
    friend bool StaticObjectsStarted() noexcept;
    StaticOrder order_;
    bool built_ = false;
    StaticObjectEntry* next_ = nullptr;
};

// Builds, in order, every registered object not built yet. A builder's exception (out of memory,
// out of resources) ends the start-up and passes on; a later call goes on with that object.
void StartStaticObjects();
// Every registered object is built.
bool StaticObjectsStarted() noexcept;

// Only at namespace scope. The object is default-constructed at start-up and then given to init.
template <class T>
class StaticObject final : public StaticObjectEntry {
public:
    using Init = void (*)(T&);
    explicit StaticObject(StaticOrder order, Init init = nullptr) noexcept : StaticObjectEntry(order), init_(init) {}

    T& operator*() const {
        ADT_CHECK(IsBuilt());
        return *object_;
    }
    T* operator->() const { return &**this; }

private:
    // A builder that throws leaves no object behind: the next start-up builds it afresh.
    void Build() override {
        T* object = new (storage_) T();
        if (init_) {
            try {
                init_(*object);
            } catch (...) {
                object->~T();
                throw;
            }
        }
        object_ = object;
    }

    Init init_;
    T* object_ = nullptr;
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace adt
