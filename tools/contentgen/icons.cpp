/*
 * Makes the app icons and the half-size start picture with FreeImage. writeIcons loads the record
 * picture once, converts it to 32-bit RGBA and flips it, then for each size in kIconSizes rescales
 * it, masks it to a soft-edged disc through the alpha channel only, and saves a PNG under
 * outDir/hicolor/NxN/apps. writeHalfPicture keeps one pixel in four of a 24-bit picture. The
 * Bitmap alias frees every FreeImage bitmap through FreeImage_Unload on any return. Each function
 * returns an empty string on success or stops at the first failure with its message, leaving sizes
 * already saved on disk.
 */
#include "icons.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

namespace contentgen {

namespace {

// Deleter that lets std::unique_ptr release FreeImage bitmaps.
struct Unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

} // namespace

std::string writeIcons(const std::filesystem::path& record, const std::filesystem::path& outDir,
                       const std::string& name) {
    Bitmap picture(FreeImage_Load(FreeImage_GetFileType(record.c_str(), 0), record.c_str(), 0));
    if (picture == nullptr) {
        return "cannot read " + record.string();
    }
    Bitmap rgba(FreeImage_ConvertTo32Bits(picture.get()));
    // The picture is stored upside down, as the show maps it.
    if (rgba == nullptr || !FreeImage_FlipVertical(rgba.get())) {
        return "cannot convert " + record.string();
    }
    for (const int size : kIconSizes) {
        Bitmap icon(FreeImage_Rescale(rgba.get(), size, size, FILTER_CATMULLROM));
        if (icon == nullptr) {
            return "cannot scale " + record.string();
        }
        // Transparent outside the disc, with a one-pixel soft edge.
        const double centre = size / 2.0;
        // For size 32, centre is 16 and radius 15.04.
        const double radius = size * 0.47;
        for (int y = 0; y < size; ++y) {
            BYTE* row = FreeImage_GetScanLine(icon.get(), y);
            for (int x = 0; x < size; ++x) {
                // Distance from the pixel's middle, hence the +0.5.
                const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                // Cover falls from 1 to 0 as distance runs from radius-0.5 to radius+0.5. For size
                // 32, pixel (0,16) lies 15.508 away, so cover is 0.032 and alpha 8; the centre
                // clamps to 255 and the corners to 0.
                const double cover = std::clamp(radius - distance + 0.5, 0.0, 1.0);
                // Only alpha is written; FI_RGBA_ALPHA gives its byte within each 4-byte pixel on
                // this platform's byte order.
                row[x * 4 + FI_RGBA_ALPHA] = static_cast<BYTE>(std::lround(cover * 255.0));
            }
        }
        const std::string side = std::to_string(size);
        const std::filesystem::path folder = outDir / "hicolor" / (side + "x" + side) / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::filesystem::path file = folder / (name + ".png");
        // create_directories reports no error when the folder already exists, so a rerun
        // overwrites the PNGs.
        if (error || !FreeImage_Save(FIF_PNG, icon.get(), file.c_str(), PNG_DEFAULT)) {
            return "cannot write " + file.string();
        }
    }
    return {};
}

std::string writeHalfPicture(const std::filesystem::path& picture,
                             const std::filesystem::path& out) {
    Bitmap whole(FreeImage_Load(FreeImage_GetFileType(picture.c_str(), 0), picture.c_str(), 0));
    // The copy below assumes 3 bytes per pixel, so other depths are refused rather than converted.
    if (whole == nullptr || FreeImage_GetBPP(whole.get()) != 24) {
        return "cannot read " + picture.string() + " as a 24-bit picture";
    }
    // Integer halving drops an odd last column: 801 becomes 400.
    const unsigned width = FreeImage_GetWidth(whole.get()) / 2;
    const unsigned height = FreeImage_GetHeight(whole.get()) / 2;
    Bitmap half(FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24));
    // A source 1 pixel wide or high halves to 0.
    if (half == nullptr || width == 0 || height == 0) {
        return "cannot halve " + picture.string();
    }
    for (unsigned y = 0; y < height; ++y) {
        const BYTE* from = FreeImage_GetScanLine(whole.get(), static_cast<int>(2 * y));
        BYTE* to = FreeImage_GetScanLine(half.get(), static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x) {
            // Pixel 2x of source row 2y begins at byte 6x; copying rather than averaging keeps
            // every colour exactly as in the source.
            std::copy_n(from + 6 * x, 3, to + 3 * x);
        }
    }
    if (!FreeImage_Save(FIF_PNG, half.get(), out.c_str(), PNG_Z_BEST_COMPRESSION)) {
        return "cannot write " + out.string();
    }
    return {};
}

} // namespace contentgen
