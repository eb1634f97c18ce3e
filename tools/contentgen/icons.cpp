#include "icons.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

namespace contentgen {

namespace {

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
        const double radius = size * 0.47;
        for (int y = 0; y < size; ++y) {
            BYTE* row = FreeImage_GetScanLine(icon.get(), y);
            for (int x = 0; x < size; ++x) {
                const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                const double cover = std::clamp(radius - distance + 0.5, 0.0, 1.0);
                row[x * 4 + FI_RGBA_ALPHA] = static_cast<BYTE>(std::lround(cover * 255.0));
            }
        }
        const std::string side = std::to_string(size);
        const std::filesystem::path folder = outDir / "hicolor" / (side + "x" + side) / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::filesystem::path file = folder / (name + ".png");
        if (error || !FreeImage_Save(FIF_PNG, icon.get(), file.c_str(), PNG_DEFAULT)) {
            return "cannot write " + file.string();
        }
    }
    return {};
}

} // namespace contentgen
