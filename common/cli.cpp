/*
 * Implements the shared command-line conventions: scanning for --help, -h and --version, reporting
 * usage errors (status 2) and failures (status 1), and parsing frame sizes. parseFrameSize splits
 * the text at its first x or X and hands each half to side, then applies the kMaxFrameSide range.
 */
#include "common/cli.h"

#include "common/version.h"

#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// A whole number of decimal digits only (no sign, no space), up to a size
// no frame reaches.
std::optional<long> side(const std::string& text) {
    // At most nine digits keeps the value below one billion, so stol cannot throw and the later
    // int cast is exact.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    return std::stol(text);
}

} // namespace

int answerHelpOrVersion(const char* program, const std::string& usage, int argc,
                        const char* const* argv) {
    // The first matching flag in argv wins, so "--version --help" prints only the version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage.c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            printVersion(program);
            return 0;
        }
    }
    return -1;
}

int usageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, message.c_str(), program);
    return 2;
}

int failure(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

std::optional<std::pair<int, int>> parseFrameSize(const std::string& text, std::string& why) {
    // "1920x1080" gives 1920 and 1080; "1x2x3" leaves "2x3" as the height, which side rejects.
    const size_t x = text.find_first_of("xX");
    const auto w = x == std::string::npos ? std::nullopt : side(text.substr(0, x));
    const auto h = x == std::string::npos ? std::nullopt : side(text.substr(x + 1));
    if (!w || !h) {
        why = "is not WIDTHxHEIGHT (e.g. 1920x1080)";
        return std::nullopt;
    }
    // "0x10" passes side, so it gets the range message, not the format one.
    if (*w < 1 || *h < 1 || *w > kMaxFrameSide || *h > kMaxFrameSide) {
        why = "each side must be 1 to " + std::to_string(kMaxFrameSide);
        return std::nullopt;
    }
    return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

} // namespace cli
