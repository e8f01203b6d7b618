// kiv_golden_fontconfig CACHE: prints the golden fonts' configuration, its cache in the folder
// CACHE, for a test that starts the client and reads what it draws (FONTCONFIG_FILE).
#include <iostream>

#include "GoldenFontConfig.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kiv_golden_fontconfig CACHE\n";
        return 2;
    }
    std::cout << kiv::test::GoldenFontConfiguration(argv[1]);
    return 0;
}
