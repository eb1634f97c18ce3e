// The desktop icon, in the sizes of the hicolor theme (192 and 512 also for
// the page, which a phone puts on its home screen), from the show's own
// record picture.
#pragma once

#include <filesystem>
#include <string>

namespace contentgen {

inline constexpr int kIconSizes[] = {32, 48, 64, 128, 192, 256, 512};

// Reads `record` (the show's data/vinil.jpg) and writes
// outDir/hicolor/NxN/apps/name.png for each size: the record the right
// way up (the file is stored upside down, as the show maps it), transparent
// around the disc. Returns an empty string or the reason for failure.
std::string writeIcons(const std::filesystem::path& record, const std::filesystem::path& outDir,
                       const std::string& name);

// Writes `picture` (the start screen's backgd.png) at half its width and
// height to `out`, for the page on small screens: every second pixel of
// every second row, so that its key red stays pure red, never blended into
// a fringe. Returns an empty string or the reason for failure.
std::string writeHalfPicture(const std::filesystem::path& picture,
                             const std::filesystem::path& out);

} // namespace contentgen
