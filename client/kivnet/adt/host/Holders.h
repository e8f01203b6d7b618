// Scoped holders: of one interface reference (released when the holder goes) and of one object
// (deleted through its virtual destructor, so it goes back to the heap it came from).
#pragma once

#include <memory>

#include "rtl/intf/ComBase.h"

namespace adt {

template <class T>
using ComPtr = kiv::ComPtr<T>;

template <class T>
using AutoPtr = std::unique_ptr<T>;

}  // namespace adt
