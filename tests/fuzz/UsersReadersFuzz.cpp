// Arbitrary bytes read by every reader of the users model's stored form: no crash, no sanitizer
// report, no error but the exception family's own, and a reader that fails leaves the user's
// fields as they were.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rtl/core/users/Users.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

kiv::TConstEntryDynArray Constants() {
    TConstEntryDynArray list;
    for (int32_t id : {1, 2, 3, 4}) {
        TConstEntry c;
        c.id = id;
        c.data_type = id == 4 ? -1 : id;
        list.push_back(c);
    }
    return list;
}

template <class Read>
void Drive(const std::vector<uint8_t>& input, Read read) {
    TUser user;
    user.SetConstants(Constants());
    user.SetFIO("x");
    const std::string fio = user.Data().m_fio;
    const size_t groups = user.Data().groups.size();
    TMemoryTaggedReader reader(input.data(), input.size());
    try {
        read(user, reader);
    } catch (const Exception&) {
        if (user.Data().m_fio != fio || user.Data().groups.size() != groups) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is a sanitizer report.
    const std::vector<uint8_t> input(data, data + size);
    Drive(input, [](TUser& u, TTaggedReader& r) { u.v2_LoadFrom(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.LoadTags(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ModifyConstants(r, true); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ModifyConstants(r, false); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ReadStartupContent(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ReadContent(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ReadAttributes(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ReadEntryReply(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ReadGroupSettings(r); });
    Drive(input, [](TUser& u, TTaggedReader& r) { u.ApplyDisplayFields(r); });
    Drive(input, [](TUser&, TTaggedReader& r) {
        TDbLoginList list;
        list.Load(r);
    });
    return 0;
}
