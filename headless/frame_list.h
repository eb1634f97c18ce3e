#pragma once
// Frames as the headless programs take and name them: a count, a range and
// a list of ranges from a command line, within the show, and the file name
// of a frame's picture.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace headless {

// Inclusive at both ends.
struct FrameRange {
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const FrameRange&) const = default;
};

// Plain decimal digits only: no sign, no spaces, no trailing junk.
std::optional<int64_t> parseCount(const std::string& text);
// "650-700" or "2950", within 0 to kLastShownFrame; nothing, with error set.
std::optional<FrameRange> parseRange(const std::string& text, std::string& error);
// "650-700,2950": ranges and single frames within 0 to kLastShownFrame.
// Returns the merged, sorted list, or nothing with error set.
std::optional<std::vector<FrameRange>> parseFrameList(const std::string& text, std::string& error);

// "frame_00042.png"
std::string frameFileName(int32_t frame);

} // namespace headless
