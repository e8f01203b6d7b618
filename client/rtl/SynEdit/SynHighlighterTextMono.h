// The plain-text highlighter: every line is one token without an attribute, so the editor
// paints it in its own font and colours. Editors may offer it among their highlighters.
#pragma once

#include "platform/codeedit/CodeHighlighter.h"

namespace kiv {

class TSynTextMonoSyn : public TSynCustomHighlighter {
public:
    void Next() override;
    int GetTokenKind() const override { return 0; }
    TSynHighlighterAttributes* GetTokenAttribute() override { return nullptr; }
    QString GetLanguageName() const override { return QStringLiteral("Text"); }
    QString GetFriendlyLanguageName() const override { return QStringLiteral("Plain text"); }
};

}  // namespace kiv
