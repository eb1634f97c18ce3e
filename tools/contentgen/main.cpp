// contentgen: writes the show's pictures and music and the launcher's background.
#include "common/cli.h"
#include "generate.h"
#include "icons.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Text printed for --help.
constexpr const char* kUsage =
    "usage: contentgen [--out DIR] [--icons ICONDIR]\n"
    "Writes the package content below DIR (default: the current directory):\n"
    "DIR/data/ with the show's pictures and data/velda.ogg, and DIR/backgd.png.\n"
    "The same files come out on every run.\n"
    "  --out DIR   package folder to write into\n"
    "  --icons ICONDIR  instead: the desktop icon, from DIR/data/vinil.jpg,\n"
    "              as ICONDIR/hicolor/NxN/apps/org.vemu.Vemu.png, and\n"
    "              DIR/backgd.png at half size as ICONDIR/backgd-800.png\n"
    "              (the page's start screen on small screens)\n"
    "  --help      show this text\n"
    "  --version   contentgen's version\n";

} // namespace

int main(int argc, char** argv) {
    std::string out = ".";
    std::string icons; // --icons DIR: the desktop icon from out's record picture
    // A status of 0 or more means --help or --version was answered and main ends with it.
    if (const int status = cli::answerHelpOrVersion("contentgen", kUsage, argc, argv);
        status >= 0) {
        return status;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--out" || arg == "--icons") {
            // A missing or empty folder after --out or --icons is a usage error; given twice, the
            // later value wins.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return cli::usageError("contentgen", std::string(arg) + " needs a folder");
            }
            (arg == "--out" ? out : icons) = argv[++i];
            continue;
        }
        return cli::usageError("contentgen", "unknown argument '" + std::string(arg) + "'");
    }
    // --icons replaces content generation and reads data/vinil.jpg and backgd.png from out, so an
    // earlier run must have written them there.
    if (!icons.empty()) {
        std::string error = contentgen::writeIcons(std::filesystem::path(out) / "data/vinil.jpg",
                                                   icons, "org.vemu.Vemu");
        // The half picture is written only when every icon size succeeded, and only the first
        // error is reported.
        if (error.empty()) {
            error = contentgen::writeHalfPicture(std::filesystem::path(out) / "backgd.png",
                                                 std::filesystem::path(icons) / "backgd-800.png");
        }
        if (!error.empty()) {
            return cli::failure("contentgen", error);
        }
        return EXIT_SUCCESS;
    }
    // Every error is printed, each on its own line, before the exit status says whether any
    // occurred.
    const auto errors = contentgen::generateContent(out);
    for (const auto& e : errors) {
        std::fprintf(stderr, "contentgen: %s\n", e.c_str());
    }
    return errors.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
