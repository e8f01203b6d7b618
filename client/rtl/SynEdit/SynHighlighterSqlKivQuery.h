// The highlighter of query nodes: standard SQL with the system's preprocessor directives ("#"
// and the word after it), the pseudo-table "parameters", and "//" line comments. It describes
// itself to the object inspector.
#pragma once

#include "platform/codeedit/SqlHighlighter.h"
#include "rtl/core/objects/DesignObjects.h"

namespace kiv {

class TSynSQLKivQuery : public TInspectableObject, public TSynSQLSyn {
public:
    explicit TSynSQLKivQuery(QObject* owner = nullptr);

    // Also copies the table names of another SQL highlighter.
    void Assign(const TSynCustomHighlighter& source) override;
    QString GetSampleSource() const override;
    // The colour of "#" and of the token after it; "parameters" takes the table-name colour.
    TSynHighlighterAttributes* GetTokenAttribute() override;
    TSynHighlighterAttributes* PPDirectiveAttri() const { return f_AttrPPDirective; }

    std::string GetObjectName() override;
    // Only the nine attributes of the query text are offered for editing.
    void GetPropOptions(const std::string& propName, TPropOptions& options) override;

protected:
    void SlashProc() override;

private:
    TSynHighlighterAttributes* f_AttrPPDirective;
    // Of the token whose attribute was asked for last (it carries over lines) only one fact is
    // ever read: whether it was "#". Keeping that fact instead of the text spares a copy per token.
    bool f_LastTokenIsHash = false;
};

}  // namespace kiv
