// links: kivrtl
// Loading a user from a recorded generation-2 reply with 200 constants (the groups' values) and
// 100 database logins, beside a bare reader loop over the same items that keeps only the values
// (the twin).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rtl/core/users/Users.h"
#include "rtl/tools/text/StringConversions.h"
#include "rtl/tools/streams/TaggedIO.h"

namespace {

using namespace kiv;

constexpr int kConstants = 200;
constexpr int kLogins = 100;

const std::vector<uint8_t>& Reply() {
    static const std::vector<uint8_t> reply = [] {
        TMemoryTaggedWriter w;
        w.PutAnsi(4, "user");
        TMemoryTaggedWriter constants;
        for (int i = 1; i <= kConstants; ++i) {
            constants.PutInt(19, i);
            switch (i % 3) {
                case 0: constants.PutInt(13, i); break;
                case 1: constants.PutDouble(14, i * 0.5); break;
                default: constants.PutAnsi(15, StringToAnsi("значение " + std::to_string(i))); break;
            }
        }
        w.PutStream(84, constants);
        TMemoryTaggedWriter logins;
        for (int i = 0; i < kLogins; ++i) {
            logins.PutDouble(1, 1000 + i);
            logins.PutAnsi(3, "login" + std::to_string(i));
            logins.PutAnsi(4, "password" + std::to_string(i));
            logins.PutEmpty(2);
        }
        w.PutStream(45, logins);
        w.PutBool(52, false);
        return w.ToByteArray();
    }();
    return reply;
}

TConstEntryDynArray Constants() {
    TConstEntryDynArray list(kConstants);
    for (int i = 0; i < kConstants; ++i) {
        list[static_cast<size_t>(i)].id = i + 1;
        list[static_cast<size_t>(i)].data_type = (i + 1) % 3 == 0 ? 1 : (i + 1) % 3 == 1 ? 2 : 3;
    }
    return list;
}

void BM_LoadUserFromReply(benchmark::State& state) {
    TUser user;
    user.SetConstants(Constants());
    const std::vector<uint8_t>& reply = Reply();
    for (auto _ : state) {
        TMemoryTaggedReader reader(reply.data(), reply.size());
        user.v2_LoadFrom(reader);
        benchmark::DoNotOptimize(user.Data().db_logins.Count());
    }
}
BENCHMARK(BM_LoadUserFromReply);

// The same items read with bare readers into plain values.
void BM_TwinBareReaderLoop(benchmark::State& state) {
    const std::vector<uint8_t>& reply = Reply();
    for (auto _ : state) {
        std::vector<QVariant> values(kConstants);
        std::vector<std::string> logins, passwords;
        TMemoryTaggedReader reader(reply.data(), reply.size());
        while (TBinTag tag = reader.NextTag()) {
            if (tag != 84 && tag != 45) continue;
            std::unique_ptr<TMemoryTaggedReader> block;
            reader.GetStream(block);
            int selected = -1;
            while (TBinTag t = block->NextTag()) {
                switch (t) {
                    case 19: selected = block->GetInt() - 1; break;
                    case 13: values[static_cast<size_t>(selected)] = block->GetInt(); break;
                    case 14: values[static_cast<size_t>(selected)] = block->GetDouble(); break;
                    case 15:
                        values[static_cast<size_t>(selected)] = QString::fromStdString(AnsiToString(block->GetAnsi()));
                        break;
                    case 3: logins.push_back(AnsiToString(block->GetAnsi())); break;
                    case 4: passwords.push_back(AnsiToString(block->GetAnsi())); break;
                    default: break;
                }
            }
        }
        benchmark::DoNotOptimize(logins.size() + passwords.size());
    }
}
BENCHMARK(BM_TwinBareReaderLoop);

}  // namespace
