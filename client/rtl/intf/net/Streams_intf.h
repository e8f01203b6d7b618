// The byte streams through which the network library and the host hand data to each other:
// request results come to the host as IInputStream, and the library asks the host for output
// through an IOutputStream. Both sides read and write tagged streams over them. Header-only:
// kivnet includes it without linking kivrtl. The slot order is the binary contract.
#pragma once

#include <cstdint>

#include "rtl/intf/ComBase.h"

namespace kiv {

class IInputStream : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{1A3978AA-238C-41A0-B0F4-FF1F88FABAD2}");
    // Copies up to Count bytes; answers how many, 0 at the end of the data, negative when the
    // data cannot be had (a failed request).
    virtual int32_t Read(void* Buffer, int32_t Count) noexcept = 0;
    // Kept for the slot; the host never calls it.
    virtual void Close() noexcept = 0;

protected:
    ~IInputStream() = default;
};

class IOutputStream : public IUnknown {
public:
    static constexpr GUID IID = MakeGuid("{EFEA850B-10A2-465E-A5D1-9F904C56A2DF}");
    // True when all Size bytes were taken.
    virtual bool Write(const void* Data, int32_t Size) noexcept = 0;
    // Ends the output.
    virtual bool Close() noexcept = 0;

protected:
    ~IOutputStream() = default;
};

}  // namespace kiv
