/*
 * Finds the folder holding the show's data and makes it the working directory. holdsShow tests one
 * folder for the music or any picture listed by showPictureFiles. findShowFolder applies that test
 * to the current folder, then the executable's folder (from executableFolder), then a share folder
 * derived from the install layout. enterShowFolder joins these and calls chdir only when the
 * folder found differs from the current one.
 */
#include "common/show_folder.h"

#include "demo/assets/manifest.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Any of the show's own files, the music or a picture: a copy of the show
// with some files lost is still the show (its start-up names what is
// missing), a project's unrelated data/ is not.
bool holdsShow(const std::string& folder) {
    // An empty folder would make the paths below start at the filesystem root.
    if (folder.empty()) {
        return false;
    }
    // The error_code overloads make an unreadable path count as absent instead of throwing.
    std::error_code error;
    if (std::filesystem::exists(folder + "/" + kMusicPath, error)) {
        return true;
    }
    for (const std::string& file : showPictureFiles()) {
        if (std::filesystem::exists(folder + "/" + file, error)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string executableFolder() {
    char buffer[PATH_MAX];
    // readlink adds no terminator; the returned length bounds the string built from buffer.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // An executable at "/prog" has its slash at 0 and yields "/".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string findShowFolder(const std::string& currentFolder, const std::string& programFolder) {
    if (holdsShow(currentFolder)) {
        return currentFolder;
    }
    if (holdsShow(programFolder)) {
        return programFolder;
    }
    const std::string installed = "/" VEMU_INSTALL_LIBDIR;
    // With the layout the header gives, /usr/lib/vemu maps to /usr/share/vemu; a folder equal to
    // the suffix alone is skipped, since its prefix would be empty.
    if (programFolder.size() > installed.size() && programFolder.ends_with(installed)) {
        const std::string prefix = programFolder.substr(0, programFolder.size() - installed.size());
        const std::string share = prefix + "/" VEMU_INSTALL_DATADIR;
        if (holdsShow(share)) {
            return share;
        }
    }
    return {};
}

bool enterShowFolder(const char* program) {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) {
        // An empty current folder fails holdsShow and never equals a folder found.
        current[0] = '\0';
    }
    const std::string folder = findShowFolder(current, executableFolder());
    // Nothing found, or already in the right folder: leave the directory as it is.
    if (folder.empty() || folder == current) {
        return true;
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot enter the show's folder %s: %s\n", program, folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}
