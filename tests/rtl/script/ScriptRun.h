// The engine's test context for the tests of host objects: globals are published by name and a
// script's value or error message comes back as text.
#pragma once

#include <string>

#include "../../velmora/ScriptHost.h"

namespace kiv::test {

class ScriptRun : public ScriptTest {
protected:
    void Publish(const char* name, TJsGcObject* object) {
        ASSERT_EQ(context_->SetGlobalObject(name, static_cast<IPropertyResolver*>(object)), S_OK);
    }
    // The script's value as the script's String() gives it, or "error: " and the message.
    std::string Run(const std::string& source) {
        TJavaScriptVar result;
        if (Eval(Compact("String((function(){ return " + source + "; })())"), &result) == S_OK)
            return result.string_value;
        return "error: " + ScriptErrorInfo(LastError().Get()).message;
    }
};

}  // namespace kiv::test
