// Arbitrary bytes handed to every stored form of the build-up settings objects (see the drive).
#include "BuildupSettingsDrive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    buildup::drive::EveryLoad({data, size});
    return 0;
}
