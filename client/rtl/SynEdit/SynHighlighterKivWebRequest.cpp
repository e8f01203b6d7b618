/*
 * Changes how two words of a JavaScript highlighter are coloured and supplies its sample script
 * and its display name, while the base class keeps the colouring of the other tokens.
 */
#include "rtl/SynEdit/SynHighlighterKivWebRequest.h"

namespace kiv {

TSynHighlighterAttributes* TSynKivWebRequest::GetTokenAttribute() {
    const QStringView token = GetTokenView();
    // The whole token is compared with case, so "Request" and "requests" keep the colour the
    // JavaScript highlighter gives them.
    if (token == u"request" || token == u"response") return NonReservedKeyAttri();
    return TSynJScriptSyn::GetTokenAttribute();
}

QString TSynKivWebRequest::GetSampleSource() const {
    return QStringLiteral(
        "response.charset = \"UTF-8\";\n"
        "response.headers[\"Content-Type\"] = \"text/html\";\n"
        "response.write(\"It`s work<br/>\");\n"
        "response.write(response.charset);\n"
        "response.write(request.parameters.param1);");
}

std::string TSynKivWebRequest::GetObjectName() { return "JS-подсветчик узла \"web-запрос\""; }

}  // namespace kiv
