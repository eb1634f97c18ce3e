/*
 * Runs real browsers (headless Chromium, Firefox ESR and WebKit's MiniBrowser) against a site
 * served on loopback, to play the show, hold a frame, lay sheets of frames and drive a page, all
 * judged by the lines the page writes that start with "vemu:". Background forks each helper
 * program into a process group of its own with its output in a log file, and waitInFile polls
 * those logs for ports and readiness. Firefox and WebKit each get a HeadlessDesktop (Xvfb, and
 * PulseAudio when there is sound); FirefoxSession speaks WebDriver BiDi through the small
 * WebSocket client, WebKitSession speaks classic WebDriver with one HTTP request per command, and
 * ChromiumSession speaks the DevTools protocol. Each session keeps the first failure in its
 * problem string and answers nothing after it, so callers chain steps and read problem() once at
 * the end. playPage, pageHeldFrame, chromiumHeld, pageSheet, pageSeekSheet and DrivenPage choose a
 * session by Browser and turn its lines into results.
 */
#include "tests/web/page_driver.h"

#include "tests/tools/democap/process_runner.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <type_traits>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// Fixed install paths: browserInstalled tests these with access(X_OK), and execv runs them as
// given, with no PATH search.
constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kFirefox = "/usr/bin/firefox-esr";
constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";
constexpr const char* kWebKitDriver = "/usr/bin/WebKitWebDriver";

// Opens a fresh socket, tries one connection to the loopback port and closes it again; true only
// when something accepts at that moment. WebKitSession polls the driver's port with it and
// SiteServer::accepts asks the server's.
bool connectsTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Waits until the file holds a line that `find` reads a value from.
template <typename T>
std::optional<T> waitInFile(const std::string& file, double seconds,
                            const std::function<std::optional<T>(const std::string&)>& find) {
    // The limit is a double in seconds, turned into the steady clock's own unit so that fractional
    // limits keep their fraction.
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        // The whole file is read again each round, so `find` sees everything written so far, and
        // must cope with a last line that is still being written.
        if (std::optional<T> value = find(readAll(file))) {
            return value;
        }
        // 50 ms between reads: a 20-second limit comes to about 400 reads.
        usleep(50000);
    }
    return std::nullopt;
}

// Waits until the file holds one of the texts.
bool waitForAny(const std::string& file, double seconds, const std::vector<std::string>& texts) {
    // True as soon as any of the texts shows up anywhere in the file; false only when the time
    // runs out, which with an empty list of texts it always does.
    return waitInFile<bool>(file, seconds,
                            [&](const std::string& text) -> std::optional<bool> {
                                for (const std::string& t : texts) {
                                    if (text.find(t) != std::string::npos) {
                                        return true;
                                    }
                                }
                                return std::nullopt;
                            })
        .has_value();
}

// A TCP connection to a port on loopback, read with a deadline.
class LoopbackLine {
  public:
    // SOCK_CLOEXEC keeps this socket out of the programs Background forks and execs while it is
    // open. connect blocks, and fails at once where nothing listens on the port.
    bool open(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // The object owns its descriptor: it is closed here, and only if open() made one.
    ~LoopbackLine() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // MSG_NOSIGNAL turns a send on a line the other end closed into an error return instead of
    // SIGPIPE, which would end the test program. send can take fewer bytes than offered, hence the
    // loop over what is left.
    bool sendAll(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // Exactly size bytes, or false by the deadline or on a closed line.
    bool receive(void* into, size_t size, Clock::time_point deadline) {
        char* at = static_cast<char*>(into);
        while (size > 0) {
            // A deadline (-1) and a closed line (0) both end in false here, so callers of receive
            // cannot tell the two apart.
            const ssize_t n = receiveSome(at, size, deadline);
            if (n <= 0) {
                return false;
            }
            at += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    // What has come, up to size bytes: 0 where the line closed, -1 by the deadline.
    ssize_t receiveSome(char* into, size_t size, Clock::time_point deadline) {
        // The loop only retries a poll that a signal interrupted; every other outcome returns.
        for (;;) {
            // The time left is taken afresh each round, so a retry after EINTR never stretches the
            // deadline. It is cut to whole milliseconds: with 0.4 ms left the count is 0, and the
            // call gives -1 at once.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0) {
                return -1;
            }
            const int ready = poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return -1;
            }
            // poll also reports a closed line as readable, and recv then gives 0, which the
            // callers read as the end of the line.
            return recv(fd_, into, size, 0);
        }
    }

  private:
    int fd_ = -1;
};

// A WebSocket client of just what WebDriver BiDi needs: text messages, either
// way, on loopback. Sends no Origin header, which Firefox refuses.
class WebSocket {
  public:
    // Sends the upgrade request, then reads the answer one byte at a time: the headers end at the
    // first blank line, and reading no further leaves any first frame the server sends right after
    // them on the socket for next().
    bool open(int port, const std::string& path) {
        if (!line_.open(port)) {
            return false;
        }
        // The key is fixed, and of the answer only the status line is looked at.
        const std::string request = "GET " + path +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dmVtdS1wYWdlLWRyaXZlcg==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        if (!sendAll(request.data(), request.size())) {
            return false;
        }
        std::string answer;
        char c = 0;
        // Reads until the blank line that ends the headers, or 8192 bytes at most; each byte may
        // take up to 10 seconds.
        while (answer.find("\r\n\r\n") == std::string::npos && answer.size() < 8192) {
            if (!receive(&c, 1, Clock::now() + std::chrono::seconds(10))) {
                return false;
            }
            answer += c;
        }
        // rfind with position 0 is a starts-with test: only a 101 answer, the protocol switch,
        // counts as open.
        return answer.rfind("HTTP/1.1 101", 0) == 0;
    }
    // Builds one unfragmented frame. The length goes in 7 bits below 126; above that 126 and two
    // bytes, or 127 and eight, big-endian: 200 bytes give 0xFE 0x00 0xC8, and 70000 bytes give
    // 0xFF and eight bytes. 0x80 in the second byte says the payload is masked.
    bool send(const std::string& text) {
        std::string frame(1, static_cast<char>(0x81)); // a whole text message
        const uint64_t n = text.size();
        if (n < 126) {
            frame += static_cast<char>(0x80 | n);
        } else if (n < 65536) {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(n >> 8);
            frame += static_cast<char>(n & 0xff);
        } else {
            frame += static_cast<char>(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8) {
                frame += static_cast<char>((n >> shift) & 0xff);
            }
        }
        // Payload byte i is XORed with mask byte i % 4, so byte 5 takes mask[1]; the server undoes
        // it with the four key bytes that follow the length.
        const unsigned char mask[4] = {0x5a, 0x3c, 0x96, 0xe1}; // clients must mask
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < text.size(); ++i) {
            frame += static_cast<char>(text[i] ^ mask[i % 4]);
        }
        return sendAll(frame.data(), frame.size());
    }

    // The next whole message, or nothing by the deadline or on a closed line.
    std::optional<std::string> next(Clock::time_point deadline) {
        std::string message;
        for (;;) {
            unsigned char head[2];
            if (!receive(head, 2, deadline)) {
                return std::nullopt;
            }
            // The low 7 bits are the length itself, or 126 (a 16-bit length follows) or 127 (a
            // 64-bit length follows).
            uint64_t n = head[1] & 0x7f;
            if (n >= 126) {
                unsigned char size[8];
                const size_t bytes = n == 126 ? 2 : 8;
                if (!receive(size, bytes, deadline)) {
                    return std::nullopt;
                }
                n = 0;
                // Big-endian: the bytes 0x01 0x00 give 256.
                for (size_t i = 0; i < bytes; ++i) {
                    n = n << 8 | size[i];
                }
            }
            std::string payload(n, '\0');
            if (n > 0 && !receive(payload.data(), n, deadline)) {
                return std::nullopt;
            }
            // The payload is read before the opcode is looked at, so that a skipped control frame
            // still leaves the line at the start of the next frame.
            const int opcode = head[0] & 0x0f;
            if (opcode == 0x8) {
                return std::nullopt; // closed
            }
            if (opcode == 0x9 || opcode == 0xa) {
                continue; // pings: the browser does not send them on loopback
            }
            // Text and continuation frames add to the message; the top bit of the first byte (FIN)
            // ends it.
            message += payload;
            if ((head[0] & 0x80) != 0) {
                return message;
            }
        }
    }

  private:
    // Both go straight to the loopback line, which owns the socket.
    bool sendAll(const char* data, size_t size) { return line_.sendAll(data, size); }
    bool receive(void* into, size_t size, Clock::time_point deadline) {
        return line_.receive(into, size, deadline);
    }

    LoopbackLine line_;
};

// Walks back from the end over count + 1 newlines and returns what follows the last one reached,
// or the whole text when it has fewer. With "a\nb\nc\n" and a count of 1, the newlines at 5 and 3
// are found and "c\n" comes back: for text ending in a newline, that is its last count lines.
std::string lastLines(const std::string& text, int count) {
    size_t at = text.size();
    for (int i = 0; i <= count && at > 0; ++i) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            return text;
        }
    }
    return text.substr(at + 1);
}

// Each character adds 6 bits to `value`, and a byte is taken out whenever 8 or more are held, so
// four characters give three bytes. Padding, line breaks and any other character are skipped. The
// older bits shift out of the unsigned value, and only the 8 bits just below `bits` are read.
std::string decodeBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        }
        if (v < 0) {
            continue; // padding
        }
        value = value << 6 | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return out;
}

// An Xvfb server of a browser's own and, with sound, a PulseAudio server
// whose null sink is its output device, one that plays into nothing; without,
// a sound socket nobody serves, as on a machine with no sound card (and a
// host's own sound server is never used).
class HeadlessDesktop {
  public:
    // -displayfd 1 makes Xvfb pick a free display and write its number to its standard output,
    // which Background sent to xvfb.log. The screen is wider than the 2560-pixel sheets, and
    // -nolisten tcp keeps it to local sockets.
    HeadlessDesktop(const std::string& folder, bool sound) {
        const std::string xvfbLog = folder + "/xvfb.log";
        xvfb_.emplace(std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0",
                                               "2600x1800x24", "-nolisten", "tcp"},
                      xvfbLog);
        const std::optional<int> display =
            waitInFile<int>(xvfbLog, 20, [](const std::string& text) -> std::optional<int> {
                // Its display's number, on a line of its own: Xvfb tries the
                // next number where another server took one first, and says so.
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);) {
                    // A line of digits only, and not the last one read: getline sets eof on a last
                    // line without its newline, so a number still being written (a 1 of what
                    // becomes 12) is never taken.
                    if (!line.empty() &&
                        line.find_first_not_of("0123456789") == std::string::npos && !lines.eof()) {
                        return std::stoi(line);
                    }
                }
                return std::nullopt;
            });
        // problem_ is set and no display is given; both sessions check problem() before anything
        // else.
        if (!display) {
            problem_ = "Xvfb did not start: " + readAll(xvfbLog);
            return;
        }
        display_ = ":" + std::to_string(*display);
        // Without sound the socket path lies in a folder nobody makes, so a browser finds no sound
        // server there.
        pulseSocket_ = folder + "/pulse/none";
        if (!sound) {
            return;
        }
        std::filesystem::create_directories(folder + "/pulse");
        pulseSocket_ = folder + "/pulse/native";
        const std::string config = folder + "/pulse/default.pa";
        // The script loads only the unix socket, with anonymous access, and a null sink made the
        // default; -n in the command line keeps the default script from loading, so only these
        // lines run.
        std::ofstream(config) << "load-module module-native-protocol-unix socket=" << pulseSocket_
                              << " auth-anonymous=1\n"
                              << "load-module module-null-sink sink_name=nothing\n"
                              << "set-default-sink nothing\n";
        // --exit-idle-time=-1 and --disallow-exit keep it running while no client is connected;
        // HOME and XDG_RUNTIME_DIR put its runtime files in the work folder.
        pulse_.emplace(std::vector<std::string>{kPulseAudio, "-n", "-F", config, "--daemonize=no",
                                                "--exit-idle-time=-1", "--disallow-exit",
                                                "--log-target=stderr"},
                       folder + "/pulse.log",
                       std::vector<std::string>{"HOME=" + folder + "/pulse",
                                                "XDG_RUNTIME_DIR=" + folder + "/pulse"});
        // Up to 200 checks 50 ms apart, ten seconds, for the socket file to appear.
        for (int i = 0; i < 200 && !std::filesystem::exists(pulseSocket_); ++i) {
            usleep(50000);
        }
        if (!std::filesystem::exists(pulseSocket_)) {
            problem_ = "PulseAudio did not start: " + readAll(folder + "/pulse.log");
        }
    }

    // What a browser started on this desktop takes.
    std::vector<std::string> env() const {
        // Entries of the form NAME=value, which Background puts into the child's environment.
        return {"DISPLAY=" + display_, "PULSE_SERVER=unix:" + pulseSocket_};
    }
    const std::string& problem() const { return problem_; }

    // The sound server hangs for a while, then goes on.
    void stallSound(double seconds) {
        // Stops the sound server's whole process group, sleeps the given seconds in this thread,
        // then lets it go on; without a sound server it does nothing and returns at once.
        if (pulse_) {
            pulse_->pause();
            usleep(static_cast<useconds_t>(seconds * 1e6));
            pulse_->resume();
        }
    }

  private:
    // Destroyed in reverse order, PulseAudio before Xvfb; each destructor ends its program's
    // group.
    std::optional<Background> xvfb_, pulse_;
    std::string display_;
    std::string pulseSocket_;
    std::string problem_;
};

// Firefox ESR on a desktop of its own, with a fresh profile, driven over
// WebDriver BiDi; the page's console lines gather in log().
class FirefoxSession {
  public:
    // Starts the desktop, writes the profile's prefs, starts Firefox with port 0 so it picks its
    // own BiDi port, reads that port from its log, opens the WebSocket at /session, starts a
    // session, subscribes to console entries and keeps the first top-level browsing context. Each
    // step that fails sets problem_ and the rest are skipped.
    FirefoxSession(const std::string& folder, bool sound) : desktop_(folder, sound) {
        problem_ = desktop_.problem();
        if (!problem_.empty()) {
            return;
        }
        const std::string profile = folder + "/firefox-profile";
        std::filesystem::create_directories(profile);
        // Sound may start without a gesture, as Chromium's autoplay flag lets it.
        std::ofstream(profile + "/user.js") << "user_pref(\"media.autoplay.default\", 0);\n"
                                            << "user_pref(\"media.autoplay.block-webaudio\", "
                                               "false);\n";
        const std::string log = folder + "/firefox.log";
        logFile_ = log;
        std::vector<std::string> env = desktop_.env();
        // HOME in the work folder keeps Firefox off the host's home; the crash reporter is turned
        // off.
        env.insert(env.end(), {"MOZ_CRASHREPORTER_DISABLE=1", "HOME=" + folder});
        firefox_.emplace(std::vector<std::string>{kFirefox, "--remote-debugging-port=0",
                                                  "--profile", profile, "--no-remote",
                                                  "--new-instance", "about:blank"},
                         log, env);
        // Up to 60 seconds for Firefox to log the line with its port.
        const std::optional<int> port =
            waitInFile<int>(log, 60, [](const std::string& text) -> std::optional<int> {
                const size_t at = text.find("WebDriver BiDi listening on ws://127.0.0.1:");
                int n = 0;
                if (at != std::string::npos &&
                    std::sscanf(text.c_str() + at, "WebDriver BiDi listening on ws://127.0.0.1:%d",
                                &n) == 1) {
                    return n;
                }
                return std::nullopt;
            });
        if (!port || !socket_.open(*port, "/session")) {
            problem_ = "Firefox's WebDriver BiDi did not answer: " + readAll(log);
            return;
        }
        // call sets problem_ on failure, so returning is enough here.
        if (!call("session.new", {{"capabilities", json::object()}}) ||
            !call("session.subscribe", {{"events", {"log.entryAdded"}}})) {
            return;
        }
        const std::optional<json> tree = call("browsingContext.getTree", json::object());
        if (!tree) {
            return;
        }
        // The first context is the one about:blank opened; every later command goes to it.
        context_ = (*tree)["contexts"][0]["context"].get<std::string>();
    }

    // The sound server hangs for a while, from a second after the show starts.
    void stallSound(double seconds) {
        // Up to 120 seconds for the page's start-up line, read through waitForLog so console
        // entries keep gathering, then one second more before the stall.
        if (waitForLog({"vemu: start-up in"}, 120)) {
            usleep(1000000);
            desktop_.stallSound(seconds);
        }
    }

    const std::string& problem() const { return problem_; }
    const std::string& log() const { return log_; }

    // BiDi sets the page's viewport directly, in CSS pixels.
    bool setViewport(int width, int height) {
        return call("browsingContext.setViewport",
                    {{"context", context_}, {"viewport", {{"width", width}, {"height", height}}}})
            .has_value();
    }

    // "interactive": the answer comes once the document has been parsed, not when every resource
    // has loaded.
    bool navigate(const std::string& url) {
        return call("browsingContext.navigate",
                    {{"context", context_}, {"url", url}, {"wait", "interactive"}})
            .has_value();
    }

    // Reads the page's console until a line holds one of the texts.
    bool waitForLog(const std::vector<std::string>& texts, double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        for (;;) {
            for (const std::string& t : texts) {
                // All of log_ is searched, lines gathered by earlier calls too, so a text the page
                // wrote before this call matches at once.
                if (log_.find(t) != std::string::npos) {
                    return true;
                }
            }
            // Blocks until the next message or the limit; every message goes through take, which
            // keeps console entries.
            const std::optional<std::string> message = socket_.next(end);
            if (!message) {
                // No message before the limit means the line closed, which is a problem; at the
                // limit it is only a timeout, and problem_ stays empty for the caller to judge.
                if (Clock::now() < end) {
                    problem_ = "the line to Firefox closed before the page said so; Firefox's "
                               "log ends: " +
                               lastLines(readAll(logFile_), 20);
                }
                return false;
            }
            take(*message);
        }
    }

    // A script's value as text, for a report of how the page stands.
    std::string evaluate(const std::string& expression) {
        // awaitPromise is false: a promise comes back as an object, not its value. Where the
        // result has no "value", the whole answer is dumped as text instead, which is what the
        // caller gets back.
        const std::optional<json> result =
            call("script.evaluate", {{"expression", expression},
                                     {"target", {{"context", context_}}},
                                     {"awaitPromise", false}});
        if (!result || !(*result)["result"].contains("value")) {
            return result ? result->dump() : "no answer";
        }
        const json& value = (*result)["result"]["value"];
        return value.is_string() ? value.get<std::string>() : value.dump();
    }

    bool screenshot(const std::string& pngFile) {
        const std::optional<json> shot = call("browsingContext.captureScreenshot",
                                              {{"context", context_}, {"origin", "viewport"}});
        if (!shot) {
            return false;
        }
        // The PNG comes as base64 text under "data" and is written decoded.
        std::ofstream(pngFile, std::ios::binary)
            << decodeBase64((*shot)["data"].get<std::string>());
        return true;
    }

  private:
    // Sends a command and reads on to its answer, keeping the events between.
    std::optional<json> call(const std::string& method, const json& params) {
        // After the first failure every call returns nothing at once, and problem_ keeps that
        // first reason.
        if (!problem_.empty()) {
            return std::nullopt;
        }
        // Ids count up from 1, one per command, so each answer can be matched to its command.
        const int id = ++lastId_;
        if (!socket_.send(json{{"id", id}, {"method", method}, {"params", params}}.dump())) {
            problem_ = method + ": the line to Firefox is closed";
            return std::nullopt;
        }
        const auto end = Clock::now() + std::chrono::seconds(60);
        // Messages before the answer, events among them, go through take so no console line is
        // lost; the whole wait is limited to 60 seconds.
        while (const std::optional<std::string> message = socket_.next(end)) {
            const json answer = take(*message);
            // Events carry no id, so their -1 never matches a command's id, which is 1 or more.
            if (answer.value("id", -1) == id) {
                if (answer.value("type", "") != "success") {
                    problem_ = method + ": " + answer.dump();
                    return std::nullopt;
                }
                return answer["result"];
            }
        }
        problem_ = method + ": no answer from Firefox";
        return std::nullopt;
    }

    // Parsing does not throw: text that is not JSON gives a value that is not an object, which
    // adds nothing to log_ and matches no id. Each console entry's text becomes one line of log_.
    json take(const std::string& message) {
        json m = json::parse(message, nullptr, false);
        if (m.is_object() && m.value("method", "") == "log.entryAdded") {
            log_ += m["params"].value("text", "") + "\n";
        }
        return m;
    }

    // Members are destroyed in reverse order: the socket closes first, then Firefox is ended, and
    // only then its desktop, so the browser never outlives its X server.
    HeadlessDesktop desktop_;
    std::optional<Background> firefox_;
    WebSocket socket_;
    std::string context_;
    std::string problem_;
    std::string log_;
    std::string logFile_;
    int lastId_ = 0;
};

// MiniBrowser, WebKitGTK's own browser, where Debian's webkit2gtk-driver
// puts it (the library's folder, by architecture and API version).
std::string miniBrowser() {
    // Tries webkit2gtk-4.1 before webkitgtk-6.0, in each folder under /usr/lib,
    // /usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser for one. The error_code keeps a missing
    // or unreadable /usr/lib from throwing. An empty string means none was found, which
    // browserInstalled reads as not installed.
    for (const char* api : {"webkit2gtk-4.1", "webkitgtk-6.0"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
            const std::filesystem::path binary = entry.path() / api / "MiniBrowser";
            if (access(binary.c_str(), X_OK) == 0) {
                return binary.string();
            }
        }
    }
    return "";
}

// A port on loopback that nothing listens on now, for a server that must be
// told its port.
int freePort() {
    // Binding to port 0 lets the kernel pick a free port and getsockname reads back which; the
    // socket is closed before returning, leaving the port for the driver. Gives 0 where the bind
    // fails.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// WebKit's MiniBrowser on a desktop of its own, driven by WebKitWebDriver
// over classic WebDriver (HTTP and JSON). Its console goes nowhere a driver
// can read, so the page's lines are read from the page (window.vemuLines).
// HOME is the work folder: a fresh cache, since WebKit keeps pages by origin.
class WebKitSession {
  public:
    // Starts the desktop and WebKitWebDriver on a free port, with cache and data folders of its
    // own, waits for the port to take connections, then asks for a session that runs MiniBrowser
    // with --automation. If the driver never came up, the POST fails and problem_ says why.
    WebKitSession(const std::string& folder, bool sound) : desktop_(folder, sound) {
        problem_ = desktop_.problem();
        if (!problem_.empty()) {
            return;
        }
        port_ = freePort();
        const std::string log = folder + "/webkit.log";
        logFile_ = log;
        std::vector<std::string> env = desktop_.env();
        env.insert(env.end(), {"HOME=" + folder, "XDG_CACHE_HOME=" + folder + "/cache",
                               "XDG_DATA_HOME=" + folder + "/data"});
        driver_.emplace(std::vector<std::string>{kWebKitDriver, "--port=" + std::to_string(port_)},
                        log, env);
        // Up to 200 tries 50 ms apart, ten seconds; the session request below reports a driver
        // that never answered.
        for (int i = 0; i < 200 && !connectsTo(port_); ++i) {
            usleep(50000);
        }
        const json capabilities = {
            {"capabilities",
             {{"alwaysMatch",
               {{"webkitgtk:browserOptions",
                 {{"binary", miniBrowser()}, {"args", {"--automation"}}}}}}}}};
        const std::optional<json> session = call("POST", "/session", capabilities);
        if (session) {
            // Every later command path starts with this "/session/<id>"; it stays empty when the
            // session failed, which the destructor checks.
            session_ = "/session/" + (*session)["sessionId"].get<std::string>();
        }
    }
    // Ends the session, and with it MiniBrowser, within ten seconds, before the members (the
    // driver, then the desktop) are destroyed. After an earlier problem, call returns at once
    // without sending anything.
    ~WebKitSession() {
        if (!session_.empty()) {
            call("DELETE", session_, std::nullopt, 10); // ends MiniBrowser
        }
    }

    const std::string& problem() const { return problem_; }
    const std::string& log() const { return log_; }

    // The window's outer size is what WebDriver sets; its inner size is
    // what the page sees, short of the window's own bars.
    bool setViewport(int width, int height) {
        // Up to three rounds, each setting the outer size and then correcting it by what the page
        // lacks. Asked for 640 x 480, with the page reading 640 x 420, the second round asks for
        // an outer 640 x 540.
        int outerWidth = width, outerHeight = height;
        for (int i = 0; i < 3; ++i) {
            if (!call("POST", session_ + "/window/rect",
                      json{{"width", outerWidth}, {"height", outerHeight}})) {
                return false;
            }
            // The page takes the window's new size a moment later: read it
            // until it is the size asked for, or two reads agree.
            int w = 0, h = 0;
            std::string size, before;
            // Up to 40 reads 50 ms apart, two seconds. A read that does not parse, the size asked
            // for, or the same text twice in a row (the size has settled) ends the wait.
            for (int wait = 0; wait < 40; ++wait) {
                usleep(50000);
                size = evaluate("innerWidth + ' ' + innerHeight");
                if (std::sscanf(size.c_str(), "%d %d", &w, &h) != 2 ||
                    (w == width && h == height) || size == before) {
                    break;
                }
                before = size;
            }
            if (w == width && h == height) {
                return true;
            }
            // The shortfall is added, so the window's own bars are paid for in the next round.
            outerWidth += width - w;
            outerHeight += height - h;
        }
        problem_ = "the window cannot show a page of " + std::to_string(width) + " x " +
                   std::to_string(height);
        return false;
    }

    bool navigate(const std::string& url) {
        // The new page starts a new window.vemuLines, so the count of lines read starts again at
        // 0.
        taken_ = 0;
        // 120 seconds for the driver's answer to the navigation, as a page load can take long.
        return call("POST", session_ + "/url", json{{"url", url}}, 120).has_value();
    }

    // Reads the page's lines until one holds one of the texts.
    bool waitForLog(const std::vector<std::string>& texts, double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        for (;;) {
            for (const std::string& t : texts) {
                if (log_.find(t) != std::string::npos) {
                    return true;
                }
            }
            // A failed call also ends the wait, as every later call would return nothing.
            if (Clock::now() >= end || !problem_.empty()) {
                return false;
            }
            // The page is asked again every 100 ms.
            usleep(100000);
            const std::optional<json> lines =
                call("POST", session_ + "/execute/sync",
                     json{{"script", "return (window.vemuLines || []).slice(arguments[0]);"},
                          {"args", {taken_}}});
            if (lines && lines->is_array()) {
                for (const json& line : *lines) {
                    log_ += line.get<std::string>() + "\n";
                    ++taken_;
                }
            }
        }
    }

    void stallSound(double seconds) {
        if (waitForLog({"vemu: start-up in"}, 120)) {
            usleep(1000000);
            desktop_.stallSound(seconds);
        }
    }

    // A script's value as text.
    std::string evaluate(const std::string& expression) {
        // The expression is made into a script body with "return", as execute/sync runs a function
        // body. Strings come back as they are, other values as JSON text.
        const std::optional<json> value =
            call("POST", session_ + "/execute/sync",
                 json{{"script", "return " + expression + ";"}, {"args", json::array()}});
        if (!value) {
            return "no answer";
        }
        return value->is_string() ? value->get<std::string>() : value->dump();
    }

    // A click as a viewer's, which lets the page start sound.
    bool click(const std::string& selector) {
        // Finds the element by CSS selector; its reference comes back under the key the W3C
        // WebDriver standard uses for element references, and that is the id the click path takes.
        const std::optional<json> element = call(
            "POST", session_ + "/element", json{{"using", "css selector"}, {"value", selector}});
        return element &&
               call("POST",
                    session_ + "/element/" +
                        element->value("element-6066-11e4-a52e-4f735466cecf", "") + "/click",
                    json::object());
    }

    bool screenshot(const std::string& pngFile) {
        const std::optional<json> shot = call("GET", session_ + "/screenshot", std::nullopt);
        // The driver's value for a screenshot is base64 text of a PNG.
        return shot && writeBase64(shot->get<std::string>(), pngFile);
    }

    // The first canvas under the selector, as the PNG file it makes itself:
    // the whole of it, whatever the window's size.
    bool canvasPicture(const std::string& selector, const std::string& pngFile) {
        // The selector goes into the script inside single quotes. toDataURL gives the canvas's own
        // pixels at its own size, however much of it the window shows.
        const std::string url =
            evaluate("document.querySelector('" + selector + "').toDataURL('image/png')");
        const std::string head = "data:image/png;base64,";
        // Only an answer that starts with the PNG data prefix is written; anything else, such as
        // an error's text, gives false.
        return url.rfind(head, 0) == 0 && writeBase64(url.substr(head.size()), pngFile);
    }

  private:
    // The stream's state after the write: false if the file could not be opened or the write
    // failed.
    static bool writeBase64(const std::string& text, const std::string& file) {
        std::ofstream out(file, std::ios::binary);
        out << decodeBase64(text);
        return static_cast<bool>(out);
    }

    // One command: its answer's value, or nothing with the reason in problem_.
    std::optional<json> call(const std::string& method, const std::string& path,
                             const std::optional<json>& body, double seconds = 60) {
        if (!problem_.empty()) {
            return std::nullopt;
        }
        // GET and DELETE send no body, with a Content-Length of 0.
        const std::string content = body ? body->dump() : "";
        // Connection: close makes the driver close the line once its answer is sent, so reading
        // until the line closes gets the whole answer without reading Content-Length.
        const std::string request =
            method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n" + content;
        LoopbackLine line;
        std::string answer;
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        // Where the line cannot be opened or the request not sent, the answer stays empty and the
        // check below reports a driver that did not answer.
        if (line.open(port_) && line.sendAll(request.data(), request.size())) {
            char buffer[65536];
            ssize_t n = 0;
            // Ends on 0, the driver closed the line and the answer is complete, or on -1, the
            // deadline.
            while ((n = line.receiveSome(buffer, sizeof buffer, end)) > 0) {
                answer.append(buffer, static_cast<size_t>(n));
            }
            if (n < 0) {
                problem_ = method + " " + path + ": no answer from WebKit in time";
                return std::nullopt;
            }
        }
        // The body starts after the blank line that ends the headers.
        const size_t bodyAt = answer.find("\r\n\r\n");
        const json reply = bodyAt == std::string::npos
                               ? json()
                               : json::parse(answer.substr(bodyAt + 4), nullptr, false);
        // Every WebDriver answer, success or error, is a JSON object with "value", so its absence
        // means no real answer; the end of the driver's log says why.
        if (!reply.is_object() || !reply.contains("value")) {
            problem_ = method + " " + path + ": WebKitWebDriver did not answer; its log ends: " +
                       lastLines(readAll(logFile_), 20);
            return std::nullopt;
        }
        // Any status but 200 is an error, and its "value" holds the error's details.
        if (answer.rfind("HTTP/1.1 200", 0) != 0) {
            problem_ = method + " " + path + ": " + reply["value"].dump();
            return std::nullopt;
        }
        return reply["value"];
    }

    HeadlessDesktop desktop_;
    std::optional<Background> driver_;
    int port_ = 0;
    std::string session_;
    std::string problem_;
    std::string log_;
    std::string logFile_;
    int taken_ = 0; // the page's lines read so far
};

// Flags all Chromium runs share: headless, WebGL drawn in software (ANGLE on SwiftShader) so no
// GPU is needed, no scrollbars to shift the page, and logging to stderr, which Background sends to
// the log file where playPage and chromiumHeld look for the page's console lines. Each run names
// its own profile folder.
std::vector<std::string> chromiumArgs(const std::string& profile) {
    return {kChromium,
            "--headless=new",
            "--no-sandbox",
            "--use-gl=angle",
            "--use-angle=swiftshader",
            "--enable-unsafe-swiftshader",
            "--hide-scrollbars",
            "--enable-logging=stderr",
            "--v=0",
            "--user-data-dir=" + profile};
}

// Headless Chromium driven over the DevTools protocol, attached to its page:
// for what only that protocol does (device emulation, touch events).
class ChromiumSession {
  public:
    // Starts headless Chromium with port 0, reads the DevTools address from its log, opens the
    // WebSocket on it, finds the page target and attaches to it. From "9222/devtools/browser/abc"
    // after the mark, the port is 9222 and the path "/devtools/browser/abc".
    ChromiumSession(const std::string& folder, int width, int height) {
        const std::string log = folder + "/chromium-cdp.log";
        std::vector<std::string> args = chromiumArgs(folder + "/chromium-cdp-profile");
        args.insert(args.end(),
                    {"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                     "--remote-debugging-port=0", "--autoplay-policy=no-user-gesture-required",
                     "about:blank"});
        chromium_.emplace(args, log);
        const std::optional<std::string> path = waitInFile<std::string>(
            log, 60, [](const std::string& text) -> std::optional<std::string> {
                const std::string mark = "DevTools listening on ws://127.0.0.1:";
                const size_t at = text.find(mark);
                // Only a finished line counts: its newline must be there, so a port still being
                // written is never read.
                const size_t end = at == std::string::npos ? at : text.find('\n', at);
                if (end == std::string::npos) {
                    return std::nullopt;
                }
                return text.substr(at + mark.size(), end - at - mark.size());
            });
        const size_t slash = path ? path->find('/') : std::string::npos;
        if (slash == std::string::npos ||
            !socket_.open(std::stoi(path->substr(0, slash)), path->substr(slash))) {
            problem_ = "Chromium's DevTools did not answer: " + readAll(log);
            return;
        }
        // Browser-level commands: no page session exists yet, so no sessionId goes with them.
        const std::optional<json> targets = call("Target.getTargets", json::object(), false);
        if (!targets) {
            return;
        }
        // Attaches to the first target of type "page". With flatten the page's commands travel on
        // this same socket, each tagged with the sessionId.
        for (const json& t : (*targets)["targetInfos"]) {
            if (t.value("type", "") == "page") {
                const std::optional<json> attached =
                    call("Target.attachToTarget", {{"targetId", t["targetId"]}, {"flatten", true}},
                         false);
                if (attached) {
                    session_ = (*attached)["sessionId"].get<std::string>();
                }
                break;
            }
        }
        // No page target, with no other problem, is a problem of its own.
        if (session_.empty() && problem_.empty()) {
            problem_ = "Chromium has no page to attach to";
        }
    }

    // onPage adds the attached page's sessionId. Answers are matched by id, and events in between
    // are dropped: no console lines are kept here. After the first problem every call returns
    // nothing.
    std::optional<json> call(const std::string& method, const json& params, bool onPage = true) {
        if (!problem_.empty()) {
            return std::nullopt;
        }
        const int id = ++lastId_;
        json message = {{"id", id}, {"method", method}, {"params", params}};
        if (onPage) {
            message["sessionId"] = session_;
        }
        if (!socket_.send(message.dump())) {
            problem_ = method + ": the line to Chromium is closed";
            return std::nullopt;
        }
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (const std::optional<std::string> text = socket_.next(end)) {
            const json answer = json::parse(*text, nullptr, false);
            if (answer.is_object() && answer.value("id", -1) == id) {
                // DevTools errors come under "error" instead of "result".
                if (answer.contains("error")) {
                    problem_ = method + ": " + answer["error"].dump();
                    return std::nullopt;
                }
                return answer["result"];
            }
        }
        problem_ = method + ": no answer from Chromium";
        return std::nullopt;
    }

    const std::string& problem() const { return problem_; }

  private:
    // The socket, declared after the browser, closes before the browser is ended.
    std::optional<Background> chromium_;
    WebSocket socket_;
    std::string session_;
    std::string problem_;
    int lastId_ = 0;
};

// The page's clock and sound as a JSON text.
constexpr const char* kPageStanding =
    "(() => { const a = Module.vemuAudio; const c = a && a.context; "
    "return JSON.stringify({ visibility: document.visibilityState, "
    "now: performance.now(), title: document.title, "
    "audio: c ? { state: c.state, currentTime: c.currentTime, startAt: a.startAt, "
    "offset: a.offset, silent: !!a.silent, ended: !!a.ended, source: !!a.source } "
    ": null }); })()";

// Takes the first "vemu: show ended" line and reads its five figures by its fixed wording; where
// the wording differs, the first 300 characters from that line become the problem. Optional parts
// add the frame of the longest pass, the least scale and the play time.
void readEndLine(PagePlay& play) {
    const size_t at = play.log.find("vemu: show ended");
    if (at == std::string::npos) {
        play.problem = "the show did not end by itself";
        if (!play.standing.empty()) {
            play.problem += "; the page stands at " + play.standing;
        }
        return;
    }
    if (std::sscanf(play.log.c_str() + at,
                    "vemu: show ended: %d frames drawn, %d catch-up steps; pictures after their "
                    "moment in the music by %lf ms on average, %lf ms at most; longest pass %lf ms",
                    &play.drawn, &play.caughtUp, &play.meanLag, &play.mostLag,
                    &play.longestPass) != 5) {
        play.problem = "the show's last line is not as it should be: " + play.log.substr(at, 300);
        return;
    }
    // Where the line says more (pages before these figures did not).
    const std::string line = play.log.substr(at, play.log.find('\n', at) - at);
    const size_t frame = line.find("(to frame ");
    if (frame != std::string::npos) {
        std::sscanf(line.c_str() + frame, "(to frame %d)", &play.longestPassFrame);
    }
    const size_t scale = line.find("drawn at ");
    if (scale != std::string::npos) {
        std::sscanf(line.c_str() + scale, "drawn at %lf", &play.leastScale);
    }
    const size_t button = line.find(" ms from the start button");
    const size_t startup = play.log.find("vemu: start-up in ");
    double sinceButton = 0, startupMs = 0;
    // The play time is the figure just before " ms from the start button", found by going back to
    // the space before it, less the start-up time: 65000 from the button and "vemu: start-up in
    // 1200" give 63800.
    if (button != std::string::npos && startup != std::string::npos &&
        std::sscanf(line.c_str() + line.rfind(' ', button - 1), " %lf", &sinceButton) == 1 &&
        std::sscanf(play.log.c_str() + startup, "vemu: start-up in %lf", &startupMs) == 1) {
        play.playMs = sinceButton - startupMs;
    }
}

} // namespace

// "?" for a value outside the three the switch knows.
const char* browserName(Browser browser) {
    switch (browser) {
    case Browser::Chromium:
        return "Chromium";
    case Browser::Firefox:
        return "Firefox ESR";
    case Browser::WebKit:
        return "WebKit";
    }
    return "?";
}

// Chromium runs headless and needs only itself. Firefox and WebKit need Xvfb and PulseAudio as
// well; WebKit also needs its driver and a MiniBrowser.
bool browserInstalled(Browser browser) {
    if (browser == Browser::Chromium) {
        return access(kChromium, X_OK) == 0;
    }
    const bool desktop = access(kXvfb, X_OK) == 0 && access(kPulseAudio, X_OK) == 0;
    if (browser == Browser::Firefox) {
        return desktop && access(kFirefox, X_OK) == 0;
    }
    return desktop && access(kWebKitDriver, X_OK) == 0 && !miniBrowser().empty();
}

// argv points into the strings of args, which outlive the exec in the child. The log is opened in
// the parent before forking; the child sends both standard output and standard error to it, and
// the O_CLOEXEC copy closes at exec while the dup2 copies stay open. putenv adds the given entries
// to the environment the child inherits.
Background::Background(const std::vector<std::string>& args, const std::string& logFile,
                       const std::vector<std::string>& env) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // An empty log name sends the program's output to /dev/null.
    const char* log = logFile.empty() ? "/dev/null" : logFile.c_str();
    // Created empty before the program starts: a wait that reads the log at
    // once must never find what an earlier run wrote under the same name.
    const int fd = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed fork leaves pid_ at -1, which the destructor and pause/resume take as nothing to
    // end.
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        for (const std::string& e : env) {
            putenv(const_cast<char*>(e.c_str()));
        }
        execv(argv[0], argv.data());
        // Reached only where execv failed; 127 is the shell's usual status for a program that
        // could not be run.
        _exit(127);
    }
    // Its own group from here on, whichever of the two runs first: a stop
    // sent at once must reach the whole group.
    setpgid(pid_, pid_);
    if (fd >= 0) {
        close(fd);
    }
}

// SIGTERM to the whole group (a negative pid), then up to 200 checks 50 ms apart, ten seconds, for
// the leader to exit; waitpid reaps it. SIGKILL then goes to whatever of the group is left, and
// after the ten seconds the leader is killed too and waited for.
Background::~Background() {
    if (pid_ <= 0) {
        return;
    }
    // A browser asked to end can hang in its own shutdown (Chromium has, for
    // good): ten seconds, then the whole group is killed.
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            kill(-pid_, SIGKILL); // what it left of its group
            return;
        }
        usleep(50000);
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// SIGSTOP cannot be caught or ignored, so every process of the group stops until resume sends
// SIGCONT.
void Background::pause() {
    if (pid_ > 0) {
        kill(-pid_, SIGSTOP);
    }
}

void Background::resume() {
    if (pid_ > 0) {
        kill(-pid_, SIGCONT);
    }
}

// mkdtemp fills in the XXXXXX in place; where it fails the folder is /tmp, which the destructor
// then leaves alone. python3 -u keeps output unbuffered, so the line with the port reaches the log
// at once. The options go before the site folder, which is the last argument.
SiteServer::SiteServer(const std::string& site, const std::vector<std::string>& options) {
    char pattern[] = "/tmp/vemu_site_XXXXXX";
    folder_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    const std::string log = folder_ + "/server.log";
    // Port 0: the system picks one that is free and the server says which,
    // so it never shares a port with another test's server (a port that
    // answered could have been someone else's).
    // The site's own server: compressed copies and cache headers, as a
    // good host serves it.
    std::vector<std::string> args = {"/usr/bin/python3", "-u", VEMU_SOURCE_DIR "/web/host/serve.py",
                                     "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(site);
    process_.emplace(args, log);
    // 20 seconds for the line; atoi reads the digits after " port ". Without the line port_ is 0,
    // and accepts() gives false.
    port_ = waitInFile<int>(log, 20, [](const std::string& text) -> std::optional<int> {
                // "Serving HTTP on 127.0.0.1 port 41235 (http://...) ..."
                const size_t at = text.find(" port ");
                if (at == std::string::npos || text.find(" (http", at) == std::string::npos) {
                    return std::nullopt;
                }
                return std::atoi(text.c_str() + at + 6);
            }).value_or(0);
}

// The server is stopped before its folder, with its log, is removed.
SiteServer::~SiteServer() {
    process_.reset();
    if (folder_ != "/tmp") {
        std::filesystem::remove_all(folder_);
    }
}

std::string SiteServer::url(const std::string& query) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/index.html?" + query;
}

bool SiteServer::accepts() const {
    return port_ > 0 && connectsTo(port_);
}

// An empty string where the file cannot be opened.
std::string readAll(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// The show played in a driven browser (Firefox, WebKit) until it ends.
template <typename Session>
void playIn(Session& session, const std::string& url, const PlayOptions& options, PagePlay& play) {
    // The page's lines that end a play: the show's end, or one of two failures.
    const std::vector<std::string> ends = {"vemu: show ended", "cannot start", "went wrong"};
    // A viewport that cannot be set or a navigation that fails skips the play, and the session's
    // problem says why.
    if (session.setViewport(options.width, options.height) && session.navigate(url)) {
        if constexpr (std::is_same_v<Session, WebKitSession>) {
            // WebKit starts sound only after a gesture, and has no flag that
            // lets it: the viewer's two clicks, in the window, then start.
            if (options.sound && (!session.waitForLog({"vemu: Ready"}, 120) ||
                                  !session.click("#toggle") || !session.click("#start"))) {
                play.log = session.log();
                play.problem =
                    session.problem().empty() ? "the page did not get ready" : session.problem();
                return;
            }
        }
        // Returns only after the start-up line, one second and the stall itself, so the stall
        // counts against the time the show takes, not against the time limit below.
        if (options.soundStallSeconds > 0) {
            session.stallSound(options.soundStallSeconds);
        }
        // A timeout with no other problem: the page's clock and sound are kept for readEndLine's
        // message.
        if (!session.waitForLog(ends, options.timeLimitSeconds) && session.problem().empty()) {
            // Where the show stands still: its clock and its sound.
            play.standing = session.evaluate(kPageStanding);
        }
    }
    // The lines and the problem are copied whether the play succeeded or not.
    play.log = session.log();
    play.problem = session.problem();
}

} // namespace

// Chromium plays the URL on its own, with no driver: its log is polled for an end line, read while
// it still runs, and the browser is ended when `chromium` goes out of scope. Firefox and WebKit
// play through playIn. WebKit with sound gets the URL without autoplay, as its clicks start the
// show. The end line is parsed only where no problem came first.
PagePlay playPage(Browser browser, const SiteServer& server, const PlayOptions& options,
                  const std::string& workFolder) {
    // options.from of 12 gives "autoplay&from=12".
    const std::string url = server.url("autoplay&from=" + std::to_string(options.from));
    const std::vector<std::string> ends = {"vemu: show ended", "cannot start", "went wrong"};
    PagePlay play;
    if (browser == Browser::Chromium) {
        const std::string log = workFolder + "/chromium.log";
        std::vector<std::string> args = chromiumArgs(workFolder + "/chromium-profile");
        args.push_back("--window-size=" + std::to_string(options.width) + "," +
                       std::to_string(options.height));
        args.push_back("--remote-debugging-port=0"); // keeps the headless browser open
        // With sound Chromium may start it without a gesture; without, it has no sound output at
        // all.
        args.push_back(options.sound ? "--autoplay-policy=no-user-gesture-required"
                                     : "--disable-audio-output");
        args.push_back(url);
        Background chromium(args, log);
        // The result is not needed: readEndLine reports a log with no end line.
        waitForAny(log, options.timeLimitSeconds, ends);
        play.log = readAll(log);
    } else if (browser == Browser::Firefox) {
        FirefoxSession firefox(workFolder, options.sound);
        playIn(firefox, url, options, play);
    } else {
        WebKitSession webkit(workFolder, options.sound);
        playIn(webkit, options.sound ? server.url("from=" + std::to_string(options.from)) : url,
               options, play);
    }
    if (play.problem.empty()) {
        readEndLine(play);
    }
    return play;
}

namespace {

// A driven browser at width x height on url, until the page says `done` (or
// one of the failures), then a screenshot; the page's lines, and a problem
// where the page did not say `done`. WebKit, whose window cannot be as large
// as a sheet, gives the sheet's own picture instead.
template <typename Session>
PageSheet screenshotIn(const std::string& url, int width, int height, const std::string& done,
                       const std::string& failure, double seconds, const std::string& pngFile,
                       const std::string& workFolder, bool sheet) {
    // A session with no sound. The wait ends on `done` or a failure, and only `done` in the lines
    // leads to a picture. For a sheet WebKit keeps a 640 x 480 window and takes the canvas's own
    // picture.
    PageSheet shot;
    Session session(workFolder, false);
    if (session.setViewport(sheet ? 640 : width, sheet ? 480 : height) && session.navigate(url) &&
        session.waitForLog({done, failure, "went wrong"}, seconds) &&
        session.log().find(done) != std::string::npos) {
        usleep(200000); // what the page shows is there by the next paint
        if constexpr (std::is_same_v<Session, WebKitSession>) {
            if (sheet) {
                session.canvasPicture("#stage canvas", pngFile);
            } else {
                session.screenshot(pngFile);
            }
        } else {
            session.screenshot(pngFile);
        }
    }
    shot.log = session.log();
    shot.problem = session.problem();
    return shot;
}

// Anything but WebKit goes to Firefox, for which `sheet` is false: its screenshot is of a viewport
// of the full width and height.
PageSheet driverScreenshot(Browser browser, const std::string& url, int width, int height,
                           const std::string& done, const std::string& failure, double seconds,
                           const std::string& pngFile, const std::string& workFolder, bool sheet) {
    if (browser == Browser::WebKit) {
        return screenshotIn<WebKitSession>(url, width, height, done, failure, seconds, pngFile,
                                           workFolder, sheet);
    }
    return screenshotIn<FirefoxSession>(url, width, height, done, failure, seconds, pngFile,
                                        workFolder, false);
}

// Adds a problem only where there is none yet and the page's lines lack `done`.
void noteMissing(PageSheet& shot, const std::string& done) {
    if (shot.problem.empty() && shot.log.find(done) == std::string::npos) {
        shot.problem = "the page did not say \"" + done + "\"";
    }
}

} // namespace

// A 640 x 480 page held at frame `from`, up to 300 seconds; an extra query is joined with "&":
// from 120 and "x=1" give "autoplay&hold&from=120&x=1".
PageSheet pageHeldFrame(Browser browser, const SiteServer& server, int from,
                        const std::string& pngFile, const std::string& workFolder,
                        const std::string& query) {
    const std::string held = "vemu: held at frame";
    const std::string url = server.url("autoplay&hold&from=" + std::to_string(from) +
                                       (query.empty() ? "" : "&" + query));
    PageSheet frame = driverScreenshot(browser, url, 640, 480, held, "cannot start", 300, pngFile,
                                       workFolder, false);
    noteMissing(frame, held);
    return frame;
}

// Chromium alone, in real time, up to 120 seconds for the held line or a failure; the result is
// the page's lines. A `moment` goes in the URL's fragment as "#t=" instead of a frame number.
PageSheet chromiumHeld(const SiteServer& server, int from, bool reducedMotion,
                       const std::string& workFolder, const std::string& moment) {
    const std::string held = "vemu: held at frame";
    const std::string log = workFolder + "/chromium-held.log";
    std::vector<std::string> args = chromiumArgs(workFolder + "/chromium-held-profile");
    // In real time, until the page says it holds: a virtual-time budget can
    // run out between the clock reaching the frame and the frame being drawn
    // (virtual time runs on while no animation frame comes). The debugging
    // port keeps headless Chromium open until it is ended.
    args.insert(args.end(), {"--window-size=640,480", "--remote-debugging-port=0",
                             "--autoplay-policy=no-user-gesture-required"});
    if (reducedMotion) {
        args.push_back("--force-prefers-reduced-motion");
    }
    args.push_back(moment.empty() ? server.url("autoplay&hold&from=" + std::to_string(from))
                                  : server.url("autoplay&hold") + "#t=" + moment);
    PageSheet frame;
    {
        Background chromium(args, log);
        waitForAny(log, 120, {held, "cannot start", "went wrong"});
    }
    frame.log = readAll(log);
    noteMissing(frame, held);
    return frame;
}

namespace {

// A sheet of frameCount tiles, four wide, that the page at `query` lays.
// Chromium too in real time, until the page says the sheet is laid: its
// virtual-time budget ran on while the page's start-up waited on the GL's
// process, and now and then ended before the start-up did (the picture then
// was the start screen).
PageSheet sheetAt(Browser browser, const SiteServer& server, const std::string& query,
                  int frameCount, const std::string& failure, const std::string& pngFile,
                  const std::string& workFolder) {
    // Four tiles a row, rounded up: 9 frames give 3 rows, a page of 2560 x 1440.
    const int rows = (frameCount + 3) / 4;
    // The page's line when it has laid the sheet: "9 frames drawn" for 9 frames.
    const std::string done = std::to_string(frameCount) + " frames drawn";
    PageSheet sheet;
    if (browser == Browser::Chromium) {
        DrivenPage page(browser, server, query, 2560, 480 * rows, workFolder);
        const std::string lines = "window.vemuLines === undefined ? '' : vemuLines.join('\\n')";
        const json ends = {done, failure, "went wrong"};
        // ends.dump() makes the three texts a JavaScript array literal, so the page itself checks
        // its lines against all of them.
        const bool ended = page.waitFor("window.vemuLines !== undefined && vemuLines.some((l) => " +
                                            ends.dump() + ".some((e) => l.includes(e)))",
                                        180);
        sheet.log = page.evaluate(lines);
        // The sheet on the screen, two of the page's frames after it was laid.
        if (ended && sheet.log.find(done) != std::string::npos &&
            !page.devtools("Runtime.evaluate",
                           json{{"expression", "new Promise((r) => requestAnimationFrame(() => "
                                               "requestAnimationFrame(() => r(true))))"},
                                {"awaitPromise", true}}
                               .dump())
                 .empty()) {
            page.screenshot(pngFile);
        }
        sheet.problem = page.problem();
    } else {
        // Firefox and WebKit through their drivers, with 180 seconds for the sheet.
        sheet = driverScreenshot(browser, server.url(query), 2560, 480 * rows, done, failure, 180,
                                 pngFile, workFolder, true);
    }
    noteMissing(sheet, done);
    return sheet;
}

} // namespace

// The frames listed are drawn directly; a frame the show does not draw ends the wait early.
PageSheet pageSheet(Browser browser, const SiteServer& server, const std::string& frameList,
                    int frameCount, const std::string& pngFile, const std::string& workFolder) {
    return sheetAt(browser, server, "frames=" + frameList, frameCount, "not one the show draws",
                   pngFile, workFolder);
}

// The frames are reached by seeking while the show plays; a failed seek ends the wait early.
PageSheet pageSeekSheet(Browser browser, const SiteServer& server, const std::string& frameList,
                        int frameCount, const std::string& pngFile, const std::string& workFolder) {
    return sheetAt(browser, server, "autoplay&seeks=" + frameList, frameCount, "no seek to frame",
                   pngFile, workFolder);
}

// Exactly one of the three sessions is made, by browser; asDevice is kept for resize.
struct DrivenPage::Impl {
    Browser browser;
    bool asDevice = false;
    std::optional<ChromiumSession> chromium;
    std::optional<FirefoxSession> firefox;
    std::optional<WebKitSession> webkit;
    std::string problem;
};

// Chromium gets its viewport (and touch, for a device) before navigating. Firefox and WebKit start
// with a sound server, and navigate only if the viewport was set. Failures are not returned here
// but are read from problem().
DrivenPage::DrivenPage(Browser browser, const SiteServer& server, const std::string& query,
                       int width, int height, const std::string& workFolder, bool asDevice)
    : impl_(std::make_unique<Impl>()) {
    impl_->browser = browser;
    impl_->asDevice = asDevice;
    const std::string url = server.url(query);
    if (browser == Browser::Chromium) {
        // The viewport set, as in the other browsers: headless Chromium's
        // window size leaves it shorter than asked.
        ChromiumSession& c = impl_->chromium.emplace(workFolder, width, height);
        resize(width, height);
        if (asDevice) {
            c.call("Emulation.setTouchEmulationEnabled",
                   {{"enabled", true}, {"maxTouchPoints", 5}});
        }
        c.call("Page.navigate", {{"url", url}});
    } else if (browser == Browser::Firefox) {
        FirefoxSession& f = impl_->firefox.emplace(workFolder, true);
        f.setViewport(width, height) && f.navigate(url);
    } else {
        WebKitSession& w = impl_->webkit.emplace(workFolder, true);
        w.setViewport(width, height) && w.navigate(url);
    }
}

DrivenPage::~DrivenPage() = default;

// Chromium's returnByValue brings the value itself; "" where there is none, as for an exception or
// a value that cannot be serialized.
std::string DrivenPage::evaluate(const std::string& expression) {
    if (impl_->firefox) {
        return impl_->firefox->evaluate(expression);
    }
    if (impl_->webkit) {
        return impl_->webkit->evaluate(expression);
    }
    const std::optional<json> result = impl_->chromium->call(
        "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (!result || !(*result)["result"].contains("value")) {
        return "";
    }
    const json& value = (*result)["result"]["value"];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Compares the text with "true", so only a boolean true counts. Asks every 100 ms, and stops early
// once the session has a problem.
bool DrivenPage::waitFor(const std::string& expression, double seconds) {
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (Clock::now() < end && problem().empty()) {
        if (evaluate(expression) == "true") {
            return true;
        }
        usleep(100000);
    }
    return false;
}

// json(text).dump() makes a JavaScript string literal with its quotes and escapes. Gives the first
// line that holds the text, or "" when none came in time.
std::string DrivenPage::waitForLine(const std::string& text, double seconds) {
    const std::string quoted = json(text).dump();
    if (!waitFor("window.vemuLines !== undefined && vemuLines.some((l) => l.includes(" + quoted +
                     "))",
                 seconds)) {
        return "";
    }
    return evaluate("vemuLines.find((l) => l.includes(" + quoted + "))");
}

// WebKit clicks through its driver; the others click from script.
bool DrivenPage::click(const std::string& selector) {
    if (impl_->webkit) {
        return impl_->webkit->click(selector);
    }
    // Chromium and Firefox start sound without a gesture here (their flags).
    return evaluate("(() => { document.querySelector(" + json(selector).dump() +
                    ").click(); return true; })()") == "true";
}

// Chromium only: the first point starts the touch, each later one moves it, and a touchEnd with no
// points ends it. An empty path sends only the touchEnd.
bool DrivenPage::touch(const std::vector<std::pair<double, double>>& path) {
    if (!impl_->chromium) {
        return false;
    }
    ChromiumSession& c = *impl_->chromium;
    for (size_t i = 0; i < path.size(); ++i) {
        const std::string type = i == 0 ? "touchStart" : "touchMove";
        if (!c.call("Input.dispatchTouchEvent",
                    {{"type", type},
                     {"touchPoints", {{{"x", path[i].first}, {"y", path[i].second}}}}})) {
            return false;
        }
    }
    return c
        .call("Input.dispatchTouchEvent", {{"type", "touchEnd"}, {"touchPoints", json::array()}})
        .has_value();
}

// For Chromium the page's metrics are overridden; as a device at twice the pixel density and in
// mobile mode.
bool DrivenPage::resize(int width, int height) {
    if (impl_->firefox) {
        return impl_->firefox->setViewport(width, height);
    }
    if (impl_->webkit) {
        return impl_->webkit->setViewport(width, height);
    }
    return impl_->chromium
        ->call("Emulation.setDeviceMetricsOverride",
               {{"width", width},
                {"height", height},
                {"deviceScaleFactor", impl_->asDevice ? 2 : 1},
                {"mobile", impl_->asDevice}})
        .has_value();
}

bool DrivenPage::navigate(const std::string& url) {
    if (impl_->firefox) {
        return impl_->firefox->navigate(url);
    }
    if (impl_->webkit) {
        return impl_->webkit->navigate(url);
    }
    return impl_->chromium->call("Page.navigate", {{"url", url}}).has_value();
}

bool DrivenPage::screenshot(const std::string& pngFile) {
    if (impl_->firefox) {
        return impl_->firefox->screenshot(pngFile);
    }
    if (impl_->webkit) {
        return impl_->webkit->screenshot(pngFile);
    }
    const std::optional<json> shot =
        impl_->chromium->call("Page.captureScreenshot", {{"format", "png"}});
    if (!shot) {
        return false;
    }
    std::ofstream(pngFile, std::ios::binary) << decodeBase64((*shot)["data"].get<std::string>());
    return true;
}

// The parameters come as JSON text and are parsed without throwing. The answer's result as JSON
// text, or "" where there is no Chromium or the command failed.
std::string DrivenPage::devtools(const std::string& method, const std::string& params) {
    if (!impl_->chromium) {
        return "";
    }
    const std::optional<json> result =
        impl_->chromium->call(method, json::parse(params, nullptr, false));
    return result ? result->dump() : "";
}

// The problem of whichever session this page has.
const std::string& DrivenPage::problem() const {
    if (impl_->firefox) {
        return impl_->firefox->problem();
    }
    if (impl_->webkit) {
        return impl_->webkit->problem();
    }
    return impl_->chromium->problem();
}
