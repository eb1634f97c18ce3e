/*
 * Turns command-line text into frame numbers within the show and names the picture file of a
 * frame. parseCount reads bare digits, parseRange builds one inclusive range from "a-b" or a
 * single number, and parseFrameList splits on commas, parses each entry, then sorts and merges the
 * ranges. Every failure returns an empty optional, with the message left in the caller's string.
 */
#include "headless/frame_list.h"

#include <algorithm>
#include <cstdio>

#include "demo/timeline/cues.h"

namespace headless {

// Plain decimal digits only: no sign, no spaces, no trailing junk.
std::optional<int64_t> parseCount(const std::string& text) {
    // Nine digits at most keep the value below one billion, so the accumulation cannot overflow
    // and the result fits int32_t even before the range check.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<FrameRange> parseRange(const std::string& text, std::string& error) {
    // With no dash, both ends read the whole text, so "2950" becomes 2950-2950. With a second
    // dash, as in "1-2-3", the last part is "2-3", which parseCount rejects.
    const size_t dash = text.find('-');
    const std::string firstText = dash == std::string::npos ? text : text.substr(0, dash);
    const std::string lastText = dash == std::string::npos ? text : text.substr(dash + 1);
    const auto first = parseCount(firstText);
    const auto last = parseCount(lastText);
    if (!first || !last) {
        error = "\"" + text + "\" is not a frame or a range of frames like 650-700";
        return std::nullopt;
    }
    // parseCount yields no negative values, so only the upper bound needs checking.
    if (*first > kLastShownFrame || *last > kLastShownFrame) {
        error = "\"" + text + "\" goes beyond the last frame, " + std::to_string(kLastShownFrame);
        return std::nullopt;
    }
    if (*first > *last) {
        error = "\"" + text + "\" runs backwards";
        return std::nullopt;
    }
    return FrameRange{static_cast<int32_t>(*first), static_cast<int32_t>(*last)};
}

std::optional<std::vector<FrameRange>> parseFrameList(const std::string& text, std::string& error) {
    std::vector<FrameRange> ranges;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Catches leading, trailing or doubled commas, as in ",5", "5," or "1,,2".
        if (item.empty()) {
            error = "empty entry in frame list \"" + text + "\"";
            return std::nullopt;
        }
        auto range = parseRange(item, error);
        if (!range) {
            return std::nullopt;
        }
        ranges.push_back(*range);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // Overlaps are harmless (a frame is skipped or not), so merge them.
    std::sort(ranges.begin(), ranges.end(),
              [](const FrameRange& a, const FrameRange& b) { return a.first < b.first; });
    std::vector<FrameRange> merged;
    for (const FrameRange& r : ranges) {
        // Adjacent ranges merge as well as overlapping ones: after sorting, 650-700 and 701-710
        // become 650-710, since 701 <= 700 + 1. For 650-700 then 680-690, the max keeps 700.
        if (!merged.empty() && r.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, r.last);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

std::string frameFileName(int32_t frame) {
    char name[32];
    // Five-digit zero padding: frame 42 gives "frame_00042.png".
    std::snprintf(name, sizeof name, "frame_%05d.png", static_cast<int>(frame));
    return name;
}

} // namespace headless
