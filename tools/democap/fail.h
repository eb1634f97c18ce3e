#pragma once
// democap's one way of saying what went wrong: a line on stderr.
#include <cstdio>
#include <string>

namespace democap {

inline int fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "democap: %s\n", message.c_str());
    return status;
}

} // namespace democap
