// The application's error display replaced, for a test, by a list of the errors' texts; undone
// when the guard goes.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "rtl/gui/forms/AppUi.h"

namespace kiv::test {

class TAppErrors {
public:
    TAppErrors() {
        AppUi::SetApplicationExceptionHandler([this](const std::exception_ptr& e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& x) {
                texts.push_back(x.what());
            } catch (...) {
                texts.push_back("?");
            }
        });
    }
    ~TAppErrors() { AppUi::SetApplicationExceptionHandler(nullptr); }
    TAppErrors(const TAppErrors&) = delete;
    TAppErrors& operator=(const TAppErrors&) = delete;

    std::vector<std::string> texts;
};

}  // namespace kiv::test
