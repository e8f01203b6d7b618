// The layout contracts of form containers and their controls. Their implementers live in the form
// modules; each interface holds its slots so that it keeps its number of operations.
#pragma once

#include <cstdint>

#include "rtl/intf/ComBase.h"

namespace kiv {

// The values follow the order of the names, from Fixed = 0 to Vert = 3, in one byte; inserting a
// name before others renumbers those after it.
enum class TLayoutType : uint8_t { Fixed, Horz, Grid, Vert };
// Default is the last value, 6, so a zeroed field means Left.
enum class TLayoutAling : uint8_t { Left, Center, Right, Top, Bottom, BaseLine, Default };
// Here zero is DefaultRanging, unlike in TLayoutAling.
enum class TLayoutRanging : uint8_t { DefaultRanging, VariableRanging, FixedRanging };

class IGenericLayoutContainer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{ABEED672-6A0D-49CE-AF9A-F7F7CFCF61D0}");
    // The empty body lets an implementer leave the slot alone; a call then does nothing.
    virtual void Reserved1() noexcept {}

protected:
    // Protected and not virtual: code holding only the interface pointer cannot delete the object
    // through it.
    ~IGenericLayoutContainer() = default;
};
class IAutoSizeLayoutContainter : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{4143F6FF-C8A9-4B56-B5AF-0F031462CEE0}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}

protected:
    ~IAutoSizeLayoutContainter() = default;
};
class ILayoutContainer : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{791BFECB-1260-4758-9EC0-85A0BAD09E23}");
    // Declaration order sets the slot positions, so dropping or moving one of these shifts those
    // after it.
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}
    virtual void Reserved4() noexcept {}
    virtual void Reserved5() noexcept {}
    virtual void Reserved6() noexcept {}
    virtual void Reserved7() noexcept {}
    virtual void Reserved8() noexcept {}
    virtual void Reserved9() noexcept {}

protected:
    ~ILayoutContainer() = default;
};
class ILayoutControl : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{7E66DB57-1FBA-48DA-9E0C-1FDDA8583530}");
    virtual void Reserved1() noexcept {}
    virtual void Reserved2() noexcept {}
    virtual void Reserved3() noexcept {}

protected:
    ~ILayoutControl() = default;
};

}  // namespace kiv
