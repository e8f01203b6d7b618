// The library's IScriptError: what one failed evaluation or call left.
#pragma once

#include <QString>

#include "velmora/Objects.h"

namespace velmora {

struct TErrorData {
    int32_t kind = sekRuntime;
    QString fileName;
    int32_t line = 0;
    QString sourceLine;
    QString token;
    int32_t column = 0;
    QString message;
    QString extraText;
    QString details;
    int32_t code = 0;
};

class TScriptError final : public TCounted<IScriptError> {
public:
    // The data is moved in once and never changed afterwards, which is what lets the text getters
    // hand out pointers instead of copies.
    explicit TScriptError(TErrorData data) : data_(std::move(data)) {}
    const char* ClassName() const noexcept override { return "TScriptError"; }
    // The reference stays good only while this object lives, so a caller who needs the data longer
    // has to copy it.
    const TErrorData& Data() const noexcept { return data_; }

    int32_t GetKind() noexcept override { return data_.kind; }
    const char16_t* GetFileName() noexcept override { return Text(data_.fileName); }
    int32_t GetLine() noexcept override { return data_.line; }
    const char16_t* GetSourceLine() noexcept override { return Text(data_.sourceLine); }
    const char16_t* GetToken() noexcept override { return Text(data_.token); }
    int32_t GetColumn() noexcept override { return data_.column; }
    const char16_t* GetMessage() noexcept override { return Text(data_.message); }
    const char16_t* GetExtraText() noexcept override { return Text(data_.extraText); }
    const char16_t* GetDetails() noexcept override { return Text(data_.details); }
    int32_t GetCode() noexcept override { return data_.code; }

private:
    // utf16() gives the string's own zero-terminated buffer, so a pointer handed out dies with
    // this object: the reader has to hold its reference until it has finished with the text. An
    // empty string gives a pointer to a terminator, not null.
    static const char16_t* Text(const QString& s) noexcept { return reinterpret_cast<const char16_t*>(s.utf16()); }
    TErrorData data_;
};

}  // namespace velmora
