#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "common/picture_codecs.h"

// Pictures beyond these are refused before they are decoded: a few bytes of
// header can declare gigabytes of pixels. The show's pictures are far below.
constexpr uint32_t kMaxTextureSide = 8192;
constexpr uint64_t kMaxTexturePixels = 32ull * 1024 * 1024; // 128 MB as RGBA

// The loader's formats, by the file's extension: the one table every
// backend reads (one that cannot read a format refuses it, as it refuses an
// unknown extension). Matched whole and case-sensitive.
enum class PictureFormat { Bmp, Png, Jpeg, Pcx, Tga, Dds };
inline std::optional<PictureFormat> pictureFormatOf(const char* path) {
    struct Extension {
        const char* text;
        PictureFormat format;
    };
    static constexpr Extension kExtensions[] = {
        {".bmp", PictureFormat::Bmp},  {".png", PictureFormat::Png}, {".jpeg", PictureFormat::Jpeg},
        {".jpg", PictureFormat::Jpeg}, {".pcx", PictureFormat::Pcx}, {".tga", PictureFormat::Tga},
        {".dds", PictureFormat::Dds},
    };
    const char* dot = path == nullptr ? nullptr : std::strrchr(path, '.');
    if (dot == nullptr) {
        return std::nullopt; // no extension at all
    }
    for (const Extension& extension : kExtensions) {
        if (std::strcmp(dot, extension.text) == 0) {
            return extension.format;
        }
    }
    return std::nullopt;
}

// The file part of loadTexture, with no GL: the format comes from the
// extension table, the declared size is checked before anything is decoded,
// and other depths are converted to 24 or 32 bits (alpha kept). PNG and
// JPEG are read by libpng and libjpeg-turbo, BMP, PCX, TGA and DDS by
// FreeImage. False, with *out untouched, when the name or the file is
// refused.
bool decodePictureFile(const char* path, DecodedPicture* out);
