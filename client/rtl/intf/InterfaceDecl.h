// Short forms for interfaces that carry only their identity until the code that implements them
// declares their operations (in slot order, after the three of IUnknown). Header-only.
#pragma once

#include "rtl/intf/ComBase.h"

// An interface with a GUID of its own.
#define KIV_INTERFACE(Name, Parent, Guid)                         \
    class Name : public Parent {                                  \
    public:                                                       \
        static constexpr ::kiv::GUID IID = ::kiv::MakeGuid(Guid); \
                                                                  \
    protected:                                                    \
        ~Name() = default;                                        \
    }

// An interface that is only handed over, never asked for: it has no GUID of its own.
#define KIV_INTERFACE_NO_IID(Name, Parent) \
    class Name : public Parent {           \
    protected:                             \
        ~Name() = default;                 \
    }

// A type of its own over a plain value, so that the object inspector can tell, say, a format id
// from any other integer.
#define KIV_DISTINCT_TYPE(Name, Base)                               \
    struct Name {                                                   \
        Base value{};                                               \
        friend bool operator==(const Name&, const Name&) = default; \
    }
