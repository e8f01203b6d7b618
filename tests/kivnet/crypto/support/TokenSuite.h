// The token suites' fixture: two SoftHSM2 tokens in the test's folder, an EC key with its
// certificate (id 02) on the first in slot order and an RSA key with its certificate (id 01) on
// the second; row 0 of the token libraries is SoftHSM2's module, row 1 a file that is not there.
// The shim module can take SoftHSM2's place; what it was called with is read from its log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../../support/TestPaths.h"
#include "../CryptoTestSupport.h"
#include "SoftHsmTokens.h"
#include "kivnet/crypto/CryptoExecutor.h"
#include "kivnet/crypto/CryptoResults.h"
#include "rtl/intf/net/Errors_intf.h"

namespace kivtest {

inline const char* const kRsaId = "\x01";
inline const char* const kEcId = "\x02";

class TokenSuite : public ::testing::Test {
protected:
    void SetUp() override {
        UseHostManagers();
        labels_ = tokens_.MakeTokens(2);
        ASSERT_EQ(labels_.size(), 2u);
        ASSERT_TRUE(folder_.SelfSigned("rsa", "/CN=rsa"));
        ASSERT_TRUE(folder_.Run({"ecparam", "-name", "prime256v1", "-out", "ec.param"}));
        ASSERT_TRUE(folder_.SelfSigned("ec", "/CN=ec", "ec:ec.param"));
        ASSERT_TRUE(tokens_.PutKeyAndCertificate(labels_[1], "rsa", "01"));
        ASSERT_TRUE(tokens_.PutKeyAndCertificate(labels_[0], "ec", "02"));
        SoftHsmTokens::UseLibrary(0, kSoftHsmModule);
        SoftHsmTokens::UseLibrary(1, folder_.Path("absent-jacarta.so"));
        data_.resize(1024);
        for (size_t i = 0; i < data_.size(); ++i) data_[i] = static_cast<uint8_t>(i * 7 + 3);
        folder_.Write("data.bin", std::string(data_.begin(), data_.end()));
    }

    // The shim in place of SoftHSM2 for the row, answering the extended list of shimRow.
    void UseShim(int row, int shimRow) {
        ClearShimSettings();
        shimEnv_.emplace_back(std::make_unique<ScopedEnv>("KIV_SHIM_TARGET", kSoftHsmModule));
        shimEnv_.emplace_back(std::make_unique<ScopedEnv>("KIV_SHIM_ROW", std::to_string(shimRow)));
        shimEnv_.emplace_back(std::make_unique<ScopedEnv>("KIV_SHIM_LOG", folder_.Path("shim.log")));
        shimEnv_.emplace_back(std::make_unique<ScopedEnv>("KIV_SHIM_KEY", folder_.Path("rsa.key")));
        shimEnv_.emplace_back(std::make_unique<ScopedEnv>("KIV_SHIM_CERT", folder_.Path("rsa.pem")));
        SoftHsmTokens::UseLibrary(row, (kivtest::BuildDir() + "/tests/libpkcs11shim.so"));
    }
    // The settings put back, the last first.
    void ClearShimSettings() {
        while (!shimEnv_.empty()) shimEnv_.pop_back();
    }
    void TearDown() override { ClearShimSettings(); }
    // A further setting of the shim for this test.
    void ShimSetting(const char* name, const std::string& value) {
        shimEnv_.emplace_back(std::make_unique<ScopedEnv>(name, value));
    }
    // The shim's calls so far, one a line; the log starts again.
    std::vector<std::string> ShimCalls() {
        std::vector<std::string> lines;
        std::ifstream in(folder_.Path("shim.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        in.close();
        std::remove(folder_.Path("shim.log").c_str());
        return lines;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static std::string Message(kiv::IError* error) { return error ? error->GetMessage() : "<none>"; }
    // Runs an operation with an error out-parameter: the message, "<none>" when it was not set.
    template <class F>
    static std::string ErrorOf(F operation) {
        kiv::IError* error = nullptr;
        operation(&error);
        std::string text = Message(error);
        if (error) error->Release();
        return text;
    }

    int32_t Size(const std::vector<uint8_t>& v) const { return static_cast<int32_t>(v.size()); }

    OpenSslFolder folder_;
    SoftHsmTokens tokens_{folder_};
    std::vector<std::string> labels_;
    std::vector<uint8_t> data_;
    std::vector<std::unique_ptr<ScopedEnv>> shimEnv_;
    kiv::ComPtr<kiv::ICryptoExecutor> executor_ =
        kiv::ComPtr<kiv::ICryptoExecutor>::Attach(kivnet::NewResult<kivnet::CryptoExecutor>());
};

}  // namespace kivtest
