#include "common/signals_during_box.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// What the handler reads; written before it is installed.
pid_t owner = 0;       // the program (SDL forks X11's boxes, handler and all)
char childrenPath[64]; // /proc/<pid>/task/<tid>/children of the box's thread
pid_t before[64];      // that thread's children when the box came up
int beforeCount = 0;
char message[160]; // "<program>: ended by a signal while a box was up"
struct sigaction previous[kSignals.size()];

// The children of the box's thread now, into pids (at most capacity); only
// system calls, so that the handler may use it.
int readChildren(pid_t* pids, int capacity) {
    const int fd = open(childrenPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[1024];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    int count = 0;
    pid_t pid = 0;
    bool inNumber = false;
    for (ssize_t i = 0; i < (got > 0 ? got : 0) && count < capacity; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            pid = pid * 10 + (text[i] - '0');
            inNumber = true;
        } else if (inNumber) {
            pids[count++] = pid;
            pid = 0;
            inNumber = false;
        }
    }
    if (inNumber && count < capacity) {
        pids[count++] = pid;
    }
    return count;
}

void onSignal(int signal) {
    if (getpid() != owner) {
        _exit(128 + signal); // a box's own process, ended by the program's handler
    }
    pid_t now[64];
    const int count = readChildren(now, 64);
    for (int i = 0; i < count; ++i) {
        bool old = false;
        for (int j = 0; j < beforeCount; ++j) {
            old = old || now[i] == before[j];
        }
        if (!old) {
            kill(now[i], SIGTERM);
        }
    }
    const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    _exit(128 + signal);
}

} // namespace

EndOnSignalDuringBox::EndOnSignalDuringBox(const char* program) {
    owner = getpid();
    std::snprintf(childrenPath, sizeof childrenPath, "/proc/%d/task/%ld/children",
                  static_cast<int>(owner), static_cast<long>(syscall(SYS_gettid)));
    beforeCount = readChildren(before, 64);
    std::snprintf(message, sizeof message, "%s: ended by a signal while a box was up\n", program);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &previous[i]);
    }
}

EndOnSignalDuringBox::~EndOnSignalDuringBox() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &previous[i], nullptr);
    }
}
