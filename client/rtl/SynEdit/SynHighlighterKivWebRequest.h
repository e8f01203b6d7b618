// The highlighter of web-request scripts: JavaScript in which "request" and "response" are
// coloured as the language's own objects. It describes itself to the object inspector.
#pragma once

#include "platform/codeedit/JsHighlighter.h"
#include "rtl/core/objects/DesignObjects.h"

namespace kiv {

class TSynKivWebRequest : public TInspectableObject, public TSynJScriptSyn {
public:
    explicit TSynKivWebRequest(QObject* owner = nullptr) : TInspectableObject(owner) {}

    TSynHighlighterAttributes* GetTokenAttribute() override;
    QString GetSampleSource() const override;
    std::string GetObjectName() override;
};

}  // namespace kiv
