#pragma once
// democap's one way of saying what went wrong: a line on stderr, as every
// program of ours says it.
#include "common/cli.h"

#include <string>

namespace democap {

inline int fail(const std::string& message) {
    return cli::failure("democap", message);
}

} // namespace democap
