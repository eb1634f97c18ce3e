#pragma once
#include <optional>
#include <string>
#include <utility>

// What every program of ours keeps on its command line, one way: --help (or
// -h) and --version answered on stdout wherever they stand; a wrong line
// said as "PROG: message" then "Try 'PROG --help'." with status 2; a
// failure as "PROG: message" with status 1; a frame size read and limited
// the same in every program that takes one.
namespace cli {

// The largest side of a frame any of them draws.
inline constexpr int kMaxFrameSide = 16384;

// 0 once --help or --version has been answered; -1 where neither was asked.
int answerHelpOrVersion(const char* program, const std::string& usage, int argc,
                        const char* const* argv);
// Says it on stderr; the status to end with.
int usageError(const char* program, const std::string& message);
int failure(const char* program, const std::string& message);

// "WxH" (or "WXH"), each side 1 to kMaxFrameSide; otherwise nothing, and
// why says what is wrong ("is not WIDTHxHEIGHT", "each side must be ...").
std::optional<std::pair<int, int>> parseFrameSize(const std::string& text, std::string& why);

} // namespace cli
