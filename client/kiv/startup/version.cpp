#include "kiv/startup/version.h"

#include "kiv/startup/ProcessDefaults.h"
#include "rtl/tools/text/StringConversions.h"

namespace kiv {

std::string EditionText = "версия для предприятий";

void IncludeTrailingSlash(const std::string& path, std::string& result) {
    result = path + "/";
    for (auto at = result.find("//"); at != std::string::npos; at = result.find("//", at)) result.erase(at, 1);
}

const TFormatSettings& ProgramFormatSettings() {
    static const TFormatSettings settings{quorvelFormatSettings.DateSeparator, quorvelFormatSettings.TimeSeparator,
                                          quorvelFormatSettings.ShortDateFormat, quorvelFormatSettings.LongTimeFormat};
    return settings;
}

void DateTimeToStrOrUnknown(double value, std::string& text) {
    if (value <= 0) {
        text = "Неизвестно";
        return;
    }
    // 31.12.9999 is the last day a date text can show; beyond it (or for no number at all) the
    // conversion has nothing to write.
    constexpr double kLastDay = 2958466.0;
    if (value < kLastDay)
        text = DateTimeToStrChk(value, ProgramFormatSettings());
    else
        text = FloatToFixed(value);
}

}  // namespace kiv
