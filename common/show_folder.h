#pragma once
// Where the show's data/ (and the launcher's backgd.png) are, for a program
// started from any folder.
#include <string>

// The folder of the running executable (from /proc/self/exe), without a
// trailing slash; empty if it cannot be read.
std::string executableFolder();

// The folder with the show's data/, looked for in this order:
//  1. the current folder, where it holds the show (as the programs have
//     always run: in build/package, or a folder of one's own);
//  2. the program's own folder, where it holds the show (build/package, the
//     program started by its path from elsewhere);
//  3. the installed share folder, for a program installed in <prefix>/lib/vemu:
//     <prefix>/share/vemu, where it holds the show.
// A folder holds the show where its data/ has any of the show's own files
// (its music or a picture): a project's unrelated data/ is passed over.
// Empty where none holds it.
std::string findShowFolder(const std::string& currentFolder, const std::string& programFolder);

// Enters findShowFolder's folder for this process where the current one does
// not hold the show. False, with a line on stderr naming the program, where the
// folder found cannot be entered; where none is found the program stays
// where it is (and its start-up names what is missing).
bool enterShowFolder(const char* program);
