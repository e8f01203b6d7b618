// The process-wide defaults set once at start-up, before the kernel and any window: the
// floating-point mode, the hint timing, the format settings that every number and date text of the
// program uses whatever the user's regional settings say, and the program folder's registration.
#pragma once

#include <cstdint>
#include <string>

namespace kiv {

// The program's fixed format settings.
struct TQuorvelFormatSettings {
    std::string CurrencyString;
    uint8_t CurrencyFormat = 1;  // amount followed by the currency string, no blank
    uint8_t NegCurrFormat = 5;   // minus sign, amount, currency string
    uint8_t CurrencyDecimals = 2;
    char ThousandSeparator = ' ';
    char DecimalSeparator = '.';
    char DateSeparator = '.';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "d mmmm yyyy 'г.'";
    char TimeSeparator = ':';
    std::string ShortTimeFormat = "h:mm";
    std::string LongTimeFormat = "hh:mm";
};
extern const TQuorvelFormatSettings quorvelFormatSettings;

// How long a hint stays, in milliseconds.
inline constexpr int32_t kHintHidePause = 6000;
// The settings-store key under which the program folder is registered.
inline constexpr char kInstallKey[] = "Software\\Norvane\\Quorvel\\5.x";

void InitProcessDefaults();
void SetDefaultFontsAndCodePage();
void SetDefaultFormatSettings();
void UseSystemHandCursor();

}  // namespace kiv
