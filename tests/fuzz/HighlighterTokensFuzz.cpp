// Arbitrary lines through every tokenizer, from an arbitrary range: the tokens tile the line
// exactly (each starts where the last ended, none is empty, the last is the terminator after the
// line's end) and the walk ends within one step per character.
#include <QString>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/codeedit/JsHighlighter.h"
#include "platform/codeedit/SqlHighlighter.h"
#include "rtl/SynEdit/SynHighlighterKivWebRequest.h"
#include "rtl/SynEdit/SynHighlighterKvaLog.h"
#include "rtl/SynEdit/SynHighlighterSqlKivQuery.h"
#include "rtl/SynEdit/SynHighlighterTextMono.h"

namespace {

std::unique_ptr<kiv::TSynCustomHighlighter> Make(uint8_t which) {
    using namespace kiv;
    switch (which % 8) {
        case 0: return std::make_unique<TSynSQLSyn>();
        case 1: {
            auto sql = std::make_unique<TSynSQLSyn>();
            sql->SetSQLDialect(sqlMySQL);
            return sql;
        }
        case 2: {
            auto sql = std::make_unique<TSynSQLSyn>();
            sql->SetSQLDialect(sqlOracle);
            sql->SetTableNames({"T", "orders"});
            return sql;
        }
        case 3: return std::make_unique<TSynSQLKivQuery>();
        case 4: return std::make_unique<TSynJScriptSyn>();
        case 5: return std::make_unique<TSynKivWebRequest>();
        case 6: return std::make_unique<TSynTextMonoSyn>();
        default: return std::make_unique<TSynKvaLogSyn>();
    }
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto hl = Make(data[0]);
    const int range = data[1] % 5;
    // The rest: lines of UTF-16 code units (two bytes each) split at code 0xFFFF.
    std::vector<QString> lines(1);
    for (size_t i = 2; i + 1 < size; i += 2) {
        const char16_t u = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (u == 0xFFFF)
            lines.emplace_back();
        else if (u != 0)
            lines.back().append(QChar(u));
    }
    hl->SetRange(range);
    int number = 0;
    for (const QString& line : lines) {
        hl->SetLine(line, ++number);
        const int n = static_cast<int>(line.size());
        int expected = 0, steps = 0;
        while (!hl->GetEol()) {
            Check(hl->GetTokenPos() == expected && hl->GetTokenLen() > 0 && hl->GetTokenPos() + hl->GetTokenLen() <= n);
            hl->GetTokenAttribute();
            hl->GetTokenKind();
            expected += hl->GetTokenLen();
            Check(++steps <= n + 1);
            hl->Next();
        }
        // The terminator.
        Check(hl->GetTokenPos() == n && expected == n && hl->GetTokenLen() == 1);
        Check(hl->GetRange() >= 0);
    }
    return 0;
}
