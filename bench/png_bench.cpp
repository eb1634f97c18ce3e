// democap's PNG writer (zlib level 1, one fixed row filter) against
// FreeImage's (fastest zlib level, libpng's adaptive filters) on frames
// democap wrote: time per frame and file size, each writer 3 rounds.
//   build/bench/png_bench FOLDER_OF_PNGS [SCRATCH_FOLDER]
#include <FreeImage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "headless/png_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// One decoded frame held as 3 bytes per pixel, width*3 bytes per row with no padding; empty rows
// mean the file could not be used.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rows; // RGB, bottom row first, as democap reads GL
};

// Returns an empty frame for a file that does not load or is not 24 bits per pixel, and main skips
// those.
Frame loadFrame(const std::string& file) {
    Frame frame;
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, file.c_str(), 0);
    if (bitmap == nullptr || FreeImage_GetBPP(bitmap) != 24) {
        FreeImage_Unload(bitmap);
        return frame;
    }
    frame.width = static_cast<int>(FreeImage_GetWidth(bitmap));
    frame.height = static_cast<int>(FreeImage_GetHeight(bitmap));
    for (int y = 0; y < frame.height; ++y) { // FreeImage: bottom row first, BGR
        const BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < frame.width; ++x) {
            // Swaps the first and third byte of each pixel into RGB order: BGR bytes (10, 20, 30)
            // become (30, 20, 10).
            frame.rows.insert(frame.rows.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
        }
    }
    FreeImage_Unload(bitmap);
    return frame;
}

// Rebuilds a FreeImage bitmap from the RGB rows, swapping back to BGR; scanline y takes source row
// y, so the bottom-first order survives unchanged.
bool saveWithFreeImage(const Frame& frame, const std::string& path) {
    FIBITMAP* bitmap = FreeImage_Allocate(frame.width, frame.height, 24);
    for (int y = 0; y < frame.height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        const uint8_t* source = frame.rows.data() + static_cast<size_t>(y) * frame.width * 3;
        for (int x = 0; x < frame.width; ++x) {
            row[x * 3] = source[x * 3 + 2];
            row[x * 3 + 1] = source[x * 3 + 1];
            row[x * 3 + 2] = source[x * 3];
        }
    }
    // The same fastest zlib level as the democap writer, so the two writers differ in their row
    // filters.
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_Z_BEST_SPEED) != 0;
    FreeImage_Unload(bitmap);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: png_bench FOLDER_OF_PNGS [SCRATCH_FOLDER]\n", stderr);
        return 2;
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.path().extension() == ".png") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    // Files are sorted by name and at most the first 60 are kept: of 200 PNGs, the 60 lowest names
    // are used.
    files.resize(std::min<size_t>(files.size(), 60));
    std::vector<Frame> frames;
    for (const std::string& file : files) {
        Frame frame = loadFrame(file);
        if (!frame.rows.empty()) {
            frames.push_back(std::move(frame));
        }
    }
    if (frames.empty()) {
        std::fprintf(stderr, "png_bench: no 24-bit PNGs in %s\n", argv[1]);
        return 1;
    }
    // The whole scratch folder, including a given one, is removed after the last round.
    const std::filesystem::path scratch =
        argc > 2 ? argv[2] : std::filesystem::temp_directory_path() / "png_bench";
    std::filesystem::create_directories(scratch);
    // Writer 0 is democap's, writer 1 FreeImage's; both write the same file names, so the second
    // pass overwrites the first one's files.
    for (int round = 1; round <= 3; ++round) {
        double ms[2] = {0, 0};
        uintmax_t bytes[2] = {0, 0};
        for (int writer = 0; writer < 2; ++writer) {
            std::vector<uint8_t> buffer;
            std::string error;
            const auto start = Clock::now();
            for (size_t i = 0; i < frames.size(); ++i) {
                const std::string path = (scratch / (std::to_string(i) + ".png")).string();
                const bool ok =
                    writer == 0 ? headless::writePng(path, frames[i].rows.data(), frames[i].width,
                                                     frames[i].height, buffer, error)
                                : saveWithFreeImage(frames[i], path);
                if (!ok) {
                    std::fprintf(stderr, "png_bench: cannot write %s %s\n", path.c_str(),
                                 error.c_str());
                    return 1;
                }
                // The size lookup falls inside the timed loop, so its cost is part of each
                // writer's time.
                bytes[writer] += std::filesystem::file_size(path);
            }
            // Average per frame: 600 ms over 60 frames gives 10 ms/frame.
            ms[writer] = std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                         static_cast<double>(frames.size());
        }
        const double n = static_cast<double>(frames.size());
        // The size printed is the first frame's only; the ratio is FreeImage's time over
        // democap's, so 12 ms against 8 ms prints 1.50x.
        std::printf("round %d, %zu frames of %dx%d: democap %.1f ms/frame %.0f KB, FreeImage "
                    "%.1f ms/frame %.0f KB (%.2fx the time)\n",
                    round, frames.size(), frames[0].width, frames[0].height, ms[0],
                    static_cast<double>(bytes[0]) / n / 1024.0, ms[1],
                    static_cast<double>(bytes[1]) / n / 1024.0, ms[1] / ms[0]);
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
