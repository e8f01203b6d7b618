// Script arguments of the kinds __AddValue tells apart, for the constants' tests.
#pragma once

#include "kiv/kernel/ConstValues.h"

namespace kiv {

inline TConstArgument Arg(int32_t kind) {
    TConstArgument a;
    a.kind = kind;
    return a;
}
inline TConstArgument IntArg(int32_t v) {
    TConstArgument a = Arg(jvkInteger);
    a.int_value = v;
    return a;
}
inline TConstArgument BoolArg(int32_t v) {
    TConstArgument a = Arg(jvkBoolean);
    a.int_value = v;
    return a;
}
inline TConstArgument DblArg(double v) {
    TConstArgument a = Arg(jvkDouble);
    a.double_value = v;
    return a;
}

}  // namespace kiv
