#pragma once

// While a modal box is up, SIGTERM, SIGINT and SIGHUP end the program.
//
// SDL turns those signals into a quit event, which nobody reads while a box
// waits for a click, so the box held the program hostage. And on Wayland SDL
// shows its boxes through zenity, a child that a killed program left on
// screen. For as long as one of these lives, such a signal ends the
// processes started meanwhile (the box's), says so on stderr and ends the
// program with status 128 + the signal, as the shell counts it.
class EndOnSignalDuringBox {
  public:
    explicit EndOnSignalDuringBox(const char* program);
    ~EndOnSignalDuringBox();
    EndOnSignalDuringBox(const EndOnSignalDuringBox&) = delete;
    EndOnSignalDuringBox& operator=(const EndOnSignalDuringBox&) = delete;
};
