// The GL 1.1 subset the browser build draws with, run natively on OpenGL ES 3
// (webframes) and in the page in Chromium and Firefox, against democap's
// desktop frames of the same numbers: one frame inside every scene of the
// schedule, compared with tolerances that rasterizer differences explain.
// And the page's real-time play in both browsers.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "demo/timeline/cues.h"
#include "tests/tools/democap/process_runner.h"
#include "tests/web/page_driver.h"

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows bottom first, as FreeImage keeps them

    // The width x height part whose top-left corner is at (x, y) from the top.
    // Empty where the part lies outside (a short screenshot): a mismatch, not a crash.
    Picture crop(int x, int y, int w, int h) const {
        Picture part;
        if (x < 0 || y < 0 || x + w > width || y + h > height) {
            return part;
        }
        part.width = w;
        part.height = h;
        for (int row = h - 1; row >= 0; --row) {
            const int from = height - 1 - (y + row); // rows bottom first
            const uint8_t* start = rgb.data() + (static_cast<size_t>(from) * width + x) * 3;
            part.rgb.insert(part.rgb.end(), start, start + static_cast<size_t>(w) * 3);
        }
        return part;
    }
};

Picture load(const std::string& file) {
    Picture p;
    FIBITMAP* bitmap = FreeImage_Load(FreeImage_GetFileType(file.c_str(), 0), file.c_str(), 0);
    if (bitmap == nullptr) {
        return p;
    }
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(bitmap);
    FreeImage_Unload(bitmap);
    p.width = static_cast<int>(FreeImage_GetWidth(rgb));
    p.height = static_cast<int>(FreeImage_GetHeight(rgb));
    for (int y = 0; y < p.height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(rgb, y);
        for (int x = 0; x < p.width; ++x) {
            p.rgb.insert(p.rgb.end(), {row[x * 3 + FI_RGBA_RED], row[x * 3 + FI_RGBA_GREEN],
                                       row[x * 3 + FI_RGBA_BLUE]});
        }
    }
    FreeImage_Unload(rgb);
    return p;
}

struct Difference {
    double mean = 0;   // of each pixel's largest channel difference, 0 to 255
    int p99 = 0;       // 99th percentile of the same
    double over32 = 0; // share of pixels more than 32 apart
};

Difference compare(const Picture& a, const Picture& b) {
    std::vector<int> d(a.rgb.size() / 3);
    for (size_t i = 0; i < d.size(); ++i) {
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            most = std::max(most, std::abs(a.rgb[i * 3 + c] - b.rgb[i * 3 + c]));
        }
        d[i] = most;
    }
    Difference r;
    for (int v : d) {
        r.mean += v;
        r.over32 += v > 32 ? 1 : 0;
    }
    r.mean /= static_cast<double>(d.size());
    r.over32 /= static_cast<double>(d.size());
    std::nth_element(d.begin(), d.begin() + static_cast<long>(d.size() * 99 / 100), d.end());
    r.p99 = d[d.size() * 99 / 100];
    return r;
}

// A frame a third of the way into each scene, off the flash frames.
std::vector<int32_t> oneFramePerScene() {
    std::vector<int32_t> frames;
    for (const ScheduleRow& row : kSchedule) {
        const int32_t last = std::min(row.last, kLastShownFrame);
        int32_t f = row.first + (last - row.first) / 3;
        while (isFlashFrame(f)) {
            ++f;
        }
        frames.push_back(f);
    }
    return frames;
}

// democap's frames of the list into folder, one run each.
void desktopFrames(const std::vector<int32_t>& frames, const std::string& folder,
                   const std::string& workDir) {
    std::filesystem::create_directories(folder);
    for (int32_t f : frames) {
        const std::string range = std::to_string(f) + "-" + std::to_string(f);
        const RunResult d = runProgram(
            {DEMOCAP_PATH, "--package", VEMU_PACKAGE_DIR, "--frames", range, "--out", folder},
            workDir);
        ASSERT_EQ(d.status, 0) << d.output;
    }
}

#ifdef VEMU_WEB_SITE
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
#endif

std::string frameList(const std::vector<int32_t>& frames) {
    std::string list;
    for (int32_t f : frames) {
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(f);
    }
    return list;
}

std::string frameFile(int32_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05d.png", frame);
    return name;
}

// The pictures the same, edges a pixel apart. The scenes of lines and sparks
// differ more, lines being drawn as quads by other rules (measured natively:
// mean 1.03, 99th percentile 31 and 0.9 % over 32 on the grid's smooth wide
// lines); elsewhere a picture's edge that lost its border colour already
// shows (0.27 % over 32). The browser, with its own rasterizer and JPEG
// decoder, measured no further off (mean 1.07 at most, on the grid).
void expectClose(const Picture& got, const Picture& want, size_t scene, int32_t frame) {
    ASSERT_EQ(got.width, want.width) << frame;
    ASSERT_EQ(got.rgb.size(), want.rgb.size()) << frame;
    const Difference diff = compare(got, want);
    std::printf("scene %2zu, frame %5d: mean %.2f, 99th percentile %3d, over 32: %.2f %%\n",
                scene + 1, frame, diff.mean, diff.p99, diff.over32 * 100.0);
    const SceneId id = kSchedule[scene].scene;
    const bool lines = id == SceneId::Craft || id == SceneId::GridCredits;
    EXPECT_LT(diff.mean, 2.0) << frame;
    EXPECT_LE(diff.p99, 48) << frame;
    EXPECT_LT(diff.over32, lines ? 0.02 : 0.001) << frame;
}

#ifdef VEMU_WEB_SITE
// Both browsers, each where ./test installed it.
class BrowserShow : public testing::TestWithParam<Browser> {
  protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the page is the same in both builds; the Release build runs it";
#endif
        ASSERT_TRUE(browserInstalled(GetParam())) << browserName(GetParam()) << " is missing";
    }

    PagePlay play(const PlayOptions& options) {
        TempFolder dir;
        SiteServer server(VEMU_WEB_SITE);
        EXPECT_TRUE(server.accepts()) << "no server for " << VEMU_WEB_SITE;
        const PagePlay p = playPage(GetParam(), server, options, dir.path());
        EXPECT_EQ(p.problem, "") << p.log;
        std::printf("%s, frames %d to %d at %dx%d: %d drawn, %d caught up; pictures %.1f ms "
                    "after their moment on average, %.1f ms at most; longest pass %.1f ms; "
                    "played in %.0f ms\n",
                    browserName(GetParam()), options.from, kLastShownFrame, options.width,
                    options.height, p.drawn, p.caughtUp, p.meanLag, p.mostLag, p.longestPass,
                    p.playMs);
        EXPECT_EQ(p.log.find("Uncaught"), std::string::npos) << p.log;
        EXPECT_EQ(p.log.find("cannot start"), std::string::npos) << p.log;
        EXPECT_EQ(p.log.find("went wrong"), std::string::npos) << p.log;
        return p;
    }
};

// From frame 7000 to the end (8 s) at 1280 x 960, where software GL is slow:
// it ends by itself, each frame is drawn or caught up once, and the page
// never stalls. Catch-up steps on one pixel cost little, so frames are still
// drawn (about a third here in Chromium, a half in WebKit, a tenth in
// WebKit beside another test on a fresh Debian 12 root; 1 % when every step
// cleared and drew the whole canvas) and no pass keeps the browser for long
// (about 130 ms here; 5 s then). The bounds lie far from this machine's
// figures, which bench/page_bench measures: a loaded CI shares the cores.
TEST_P(BrowserShow, PlaysInRealTimeToItsEndWithEveryFrameRunAndNoPageError) {
    PlayOptions options;
    options.from = 7000;
    options.width = 1280;
    options.height = 960;
    const PagePlay p = play(options);
    EXPECT_EQ(p.drawn + p.caughtUp, kLastFrame - options.from);
    EXPECT_GE(p.drawn, (kLastFrame - options.from) / 20) << "a slideshow";
    EXPECT_LT(p.longestPass, 1000.0) << "the page froze";
    EXPECT_EQ(p.log.find("no sound here"), std::string::npos) << p.log;
}

// A browser with no audio output (or one that will not start sound without a
// gesture) leaves the audio context suspended and its clock at 0, which
// stood the show still on a black canvas. It plays on without sound, on the
// performance clock, and says so.
TEST_P(BrowserShow, WhereSoundCannotStartThePagePlaysOnWithoutItAndSaysSo) {
    PlayOptions options;
    options.from = 7250;
    options.sound = false;
    const PagePlay p = play(options);
    EXPECT_EQ(p.drawn + p.caughtUp, kLastFrame - options.from);
    EXPECT_GT(p.drawn, 0);
    EXPECT_NE(p.log.find("no sound here: playing without it"), std::string::npos) << p.log;
}

std::string paramName(const testing::TestParamInfo<Browser>& info) {
    return info.param == Browser::Firefox ? "Firefox" : browserName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserShow,
                         testing::Values(Browser::Chromium, Browser::Firefox, Browser::WebKit),
                         paramName);

// Where the browser's sound can hang: Firefox, whose sound server the test
// stops for a while.
class SoundServerHangs : public BrowserShow {};

// A sound server that hangs leaves the audio context "running" with its
// clock standing still, and the show stood with it (for good, where the
// server did not come back). A second on, it plays on without its sound, and
// the music comes back in step once the server does.
TEST_P(SoundServerHangs, ThePagePlaysOnWithoutItAndTheMusicComesBackInStep) {
    PlayOptions options;
    options.from = 7000;
    options.soundStallSeconds = 3;
    const PagePlay p = play(options);
    EXPECT_EQ(p.drawn + p.caughtUp, kLastFrame - options.from);
    const size_t stopped = p.log.find("the sound stopped: playing on without it");
    EXPECT_NE(stopped, std::string::npos) << p.log;
    EXPECT_NE(p.log.find("the sound is back", stopped), std::string::npos) << p.log;
    // Standing through the hang would take the show's 8 s and the 3 s on top.
    EXPECT_LT(p.playMs, 11000.0);
}

INSTANTIATE_TEST_SUITE_P(Browsers, SoundServerHangs, testing::Values(Browser::Firefox), paramName);

// As the music began, WebKitGTK's audio clock stood for a few refreshes,
// then ran 60 to 80 ms in one, and the show stepped over the frames of that
// leap. Here the clock leaps 60 ms at once, a second into the show: the
// show's clock takes it at a fifth faster than real time, drawing.
TEST(SoundClock, ALeapOfTheAudioClockAtTheStartIsNotSteppedOver) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    TempFolder dir;
    SiteServer server(VEMU_WEB_SITE);
    DrivenPage page(Browser::Chromium, server, "", 640, 480, dir.path());
    ASSERT_NE(page.waitForLine("vemu: ready ", 240), "") << page.problem();
    ASSERT_TRUE(page.click("#toggle") && page.click("#start")) << page.problem();
    ASSERT_TRUE(page.waitFor(std::string(kShowPosition) + " >= 50", 30)) << page.problem();
    // The show's clock beyond the performance clock across the leap, in ms.
    const std::string ahead = "(() => { const a = Module.vemuAudio; const at = [a.clockMs(), "
                              "performance.now()]; const real = Object.getOwnPropertyDescriptor("
                              "BaseAudioContext.prototype, 'currentTime').get; "
                              "Object.defineProperty(a.context, 'currentTime', { get() { return "
                              "real.call(this) + 0.06; } }); return a.clockMs() - at[0] - "
                              "(performance.now() - at[1]); })()";
    EXPECT_LT(std::atof(page.evaluate(ahead).c_str()), 10.0) << "the show stepped over it";
    EXPECT_EQ(page.evaluate("Module.vemuAudio.silent"), "false") << "no sound to leap";
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

// The sheet of the page's frame-exact mode, one 640 x 480 frame per tile,
// four tiles wide.
Picture browserSheet(Browser browser, const std::vector<int32_t>& frames,
                     const std::string& folder) {
    SiteServer server(VEMU_WEB_SITE);
    EXPECT_TRUE(server.accepts()) << "no server for " << VEMU_WEB_SITE;
    const std::string sheetFile = folder + "/sheet.png";
    std::filesystem::remove(sheetFile);
    const PageSheet sheet = pageSheet(browser, server, frameList(frames),
                                      static_cast<int>(frames.size()), sheetFile, folder);
    EXPECT_EQ(sheet.problem, "") << sheet.log;
    EXPECT_EQ(sheet.log.find("Uncaught"), std::string::npos) << sheet.log;
    return load(sheetFile);
}
#endif

// A browser's log was emptied by the browser's own process after the fork,
// so a wait that read it at once found the last run's "held at frame" and
// ended a show that had not drawn yet. The log is empty before the program
// runs, however late the program starts.
TEST(PageDriver, AProgramsLogHoldsNothingOfAnEarlierRunOnceItIsStarted) {
    TempFolder dir;
    const std::string log = dir.path() + "/browser.log";
    std::ofstream(log) << "vemu: held at frame 3220\n";
    const Background late({"/bin/sh", "-c", "sleep 2; echo started"}, log);
    EXPECT_EQ(readAll(log), "");
}

// One frame of every scene through the subset: natively on OpenGL ES 3
// (webframes) and, where the web build is there, in the browser; each
// against democap's frame of the same number.
TEST(WebFrames, EveryScenesFrameMatchesTheDesktopWithinRasterizerDifferences) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a minute under the sanitizers; the Release build runs it";
#endif
    TempFolder dir;
    const std::vector<int32_t> frames = oneFramePerScene();
    const std::string web = dir.path() + "/web", desktop = dir.path() + "/desktop";
    std::filesystem::create_directories(web);
    const RunResult w = runProgram({WEBFRAMES_PATH, "--package", VEMU_PACKAGE_DIR, "--frames",
                                    frameList(frames), "--out", web},
                                   dir.path());
    ASSERT_EQ(w.status, 0) << w.output;
    desktopFrames(frames, desktop, dir.path());
    std::printf("natively, on OpenGL ES 3:\n");
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string name = frameFile(frames[i]);
        const Picture a = load(web + name);
        ASSERT_EQ(a.width, 640) << name;
        expectClose(a, load(desktop + name), i, frames[i]);
    }
#ifdef VEMU_WEB_SITE
    for (const Browser browser : {Browser::Chromium, Browser::Firefox, Browser::WebKit}) {
        ASSERT_TRUE(browserInstalled(browser)) << browserName(browser) << " is missing";
        const std::string folder = dir.path() + "/" + paramName({browser, 0});
        std::filesystem::create_directories(folder);
        const Picture sheet = browserSheet(browser, frames, folder);
        ASSERT_EQ(sheet.width, 2560) << browserName(browser);
        ASSERT_GE(sheet.height, (static_cast<int>(frames.size()) + 3) / 4 * 480)
            << browserName(browser);
        std::printf("in %s:\n", browserName(browser));
        for (size_t i = 0; i < frames.size(); ++i) {
            const Picture tile =
                sheet.crop(static_cast<int>(i % 4) * 640, static_cast<int>(i / 4) * 480, 640, 480);
            expectClose(tile, load(desktop + frameFile(frames[i])), i, frames[i]);
        }
    }
#else
    std::printf("no web build (VEMU_WEB_SITE): the browser's frames are not checked\n");
#endif
}

// Frame 1200, in the hall, whose portraits advance otherwise on catch-up
// steps: a desktop show started there ran up on those and drew another
// picture than democap's. Now the desktop (VEMU_START_FRAME), the page
// (?from) and democap all run up the same way, and draw the same frame.
TEST(RunUp, TheDesktopAndThePageStartedAtAFrameDrawItAsTheCaptureDoes) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
    TempFolder dir;
    constexpr int32_t kFrame = 1200;
    desktopFrames({kFrame}, dir.path(), dir.path());
    const Picture capture = load(dir.path() + frameFile(kFrame));
    ASSERT_EQ(capture.width, 640);
    const std::string desktopFile = dir.path() + "/desktop.ppm";
    const RunResult d = runProgram({DEMO_PATH, "0"}, VEMU_PACKAGE_DIR,
                                   {{"SDL_VIDEODRIVER", "offscreen"},
                                    {"SDL_AUDIODRIVER", "dummy"},
                                    {"VEMU_START_FRAME", std::to_string(kFrame)},
                                    {"VEMU_FIRST_FRAME", desktopFile}});
    ASSERT_EQ(d.status, 0) << d.output;
    const Picture desktop = load(desktopFile);
    ASSERT_EQ(desktop.width, 640) << d.output;
    const Difference fromDesktop = compare(desktop, capture);
    std::printf("desktop against democap: mean %.3f, 99th percentile %d\n", fromDesktop.mean,
                fromDesktop.p99);
    EXPECT_LT(fromDesktop.mean, 0.05); // the same GL on the same driver
    // And its music from that frame too, not from its own start (which put
    // it a run-up behind the picture: 1.2 s from frame 5000).
    const RunResult late = runProgram({DEMO_PATH, "0"}, VEMU_PACKAGE_DIR,
                                      {{"SDL_VIDEODRIVER", "offscreen"},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"VEMU_START_FRAME", "7350"},
                                       {"VEMU_LOOP_STATS", "1"}});
    ASSERT_EQ(late.status, 0) << late.output;
    const size_t out = late.output.find("demo: music out ");
    double musicMs = 1e9;
    ASSERT_NE(out, std::string::npos) << late.output;
    std::sscanf(late.output.c_str() + out, "demo: music out %lf", &musicMs);
    EXPECT_LT(std::abs(musicMs), 100.0) << late.output;
#ifdef VEMU_WEB_SITE
    ASSERT_TRUE(browserInstalled(Browser::Firefox));
    SiteServer server(VEMU_WEB_SITE);
    const std::string pageFile = dir.path() + "/page.png";
    const PageSheet held = pageHeldFrame(Browser::Firefox, server, kFrame, pageFile, dir.path());
    ASSERT_EQ(held.problem, "") << held.log;
    const Picture page = load(pageFile).crop(0, 0, 640, 480);
    size_t row = 0;
    while (kSchedule[row].last < kFrame) {
        ++row;
    }
    expectClose(page, capture, row, kFrame);
#endif
}

#ifdef VEMU_WEB_SITE
// What each seek took, as the page says, for the reader (the benchmark
// measures them).
void printSeekTimes(Browser browser, const std::string& log, const std::vector<int32_t>& seeks) {
    std::vector<double> ms;
    for (const std::string& line : linesOf(log)) {
        int frame = 0;
        double took = 0;
        if (std::sscanf(line.c_str(), "vemu: seek to frame %d: %lf ms", &frame, &took) == 2) {
            ms.push_back(took);
        }
    }
    if (ms.size() != seeks.size()) {
        ADD_FAILURE() << "the page did not say when each seek was done:\n" << log;
        return;
    }
    for (size_t i = 0; i < ms.size(); ++i) {
        std::printf("%s: seek to frame %5d: %6.1f ms\n", browserName(browser), seeks[i], ms[i]);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s: seeks' median %.1f ms, worst %.1f ms\n", browserName(browser),
                (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2, ms.back());
}
#endif

// Seeking like a video, forward and back over the show, paused after it fell
// behind through the hall (its catch-up steps there advance the pictures
// otherwise): each frame the page shows after a seek is democap's frame of
// that number, whether the seek went back to a moment noted on the way or
// ran up from where the show stood.
TEST(Seek, EachFrameShownAfterASeekIsTheCapturesFrame) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    std::vector<int32_t> seeks = {5000, 1200, 6500, 300, 3300, 2100, 7300, 4100, 900, 5800};
    for (int32_t& f : seeks) {
        while (isFlashFrame(f)) {
            ++f; // white: they would match whatever the picture
        }
    }
    TempFolder dir;
    desktopFrames(seeks, dir.path() + "/desktop", dir.path());
    SiteServer server(VEMU_WEB_SITE);
    for (const Browser browser : {Browser::Chromium, Browser::WebKit}) {
        SCOPED_TRACE(browserName(browser));
        ASSERT_TRUE(browserInstalled(browser)) << browserName(browser) << " is missing";
        const std::string work = dir.path() + "/" + paramName({browser, 0});
        std::filesystem::create_directories(work);
        const std::string sheetFile = work + "/seeks.png";
        const PageSheet sheet = pageSeekSheet(browser, server, frameList(seeks),
                                              static_cast<int>(seeks.size()), sheetFile, work);
        ASSERT_EQ(sheet.problem, "") << sheet.log;
        printSeekTimes(browser, sheet.log, seeks);
        const Picture all = load(sheetFile);
        ASSERT_EQ(all.width, 2560) << sheet.log;
        ASSERT_GE(all.height, (static_cast<int>(seeks.size()) + 3) / 4 * 480) << sheet.log;
        for (size_t i = 0; i < seeks.size(); ++i) {
            const int32_t f = seeks[i];
            size_t row = 0;
            while (kSchedule[row].last < f) {
                ++row;
            }
            ASSERT_GE(f, kSchedule[row].first) << "frame " << f << " lies between scenes";
            const Picture page =
                all.crop(static_cast<int>(i % 4) * 640, static_cast<int>(i / 4) * 480, 640, 480);
            expectClose(page, load(dir.path() + "/desktop" + frameFile(f)), row, f);
        }
    }
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

// A link into the show opens it at that moment: 64.36 s is frame 3218.
TEST(Seek, ALinkWithAMomentOpensTheShowThere) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    TempFolder dir;
    SiteServer server(VEMU_WEB_SITE);
    const PageSheet held = chromiumHeld(server, 0, false, dir.path(), "64.36");
    ASSERT_EQ(held.problem, "") << held.log;
    EXPECT_NE(held.log.find("vemu: held at frame 3218"), std::string::npos) << held.log;
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

// A viewer who asks for reduced motion gets the gentle show ticked (in
// Chromium, which can say so), where the strobe's white frame is a thin
// frame around the picture, as democap --gentle draws it (in Firefox and WebKit).
TEST(GentleShow, ThePageTicksItWhereTheBrowserAsksForReducedMotion) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    TempFolder dir;
    constexpr int32_t kFlash = 3220; // white in the normal show
    const RunResult capture =
        runProgram({DEMOCAP_PATH, "--frames", std::to_string(kFlash) + "-" + std::to_string(kFlash),
                    "--gentle", "--out", dir.path()},
                   VEMU_PACKAGE_DIR);
    ASSERT_EQ(capture.status, 0) << capture.output;
    const Picture gentleCapture = load(dir.path() + frameFile(kFlash));
    SiteServer server(VEMU_WEB_SITE);
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "no preference");
        const PageSheet held = chromiumHeld(server, kFlash, reduced, dir.path());
        ASSERT_EQ(held.problem, "") << held.log;
        EXPECT_EQ(held.log.find("vemu: the gentle show") != std::string::npos, reduced) << held.log;
    }
    // Firefox both ways, WebKit the gentle way (the white frame is the same
    // code in every engine; the gentle frame is drawn by the subset).
    const std::vector<std::pair<Browser, bool>> runs = {
        {Browser::Firefox, false}, {Browser::Firefox, true}, {Browser::WebKit, true}};
    for (const auto& [browser, reduced] : runs) {
        SCOPED_TRACE(std::string(browserName(browser)) + (reduced ? ", gentle" : ", normal"));
        ASSERT_TRUE(browserInstalled(browser)) << browserName(browser) << " is missing";
        // A folder each: a browser's profile is not shared with the one before.
        const std::string work =
            dir.path() + "/" + paramName({browser, 0}) + (reduced ? "-gentle" : "-normal");
        std::filesystem::create_directories(work);
        const std::string file = work + "/held.png";
        const PageSheet held =
            pageHeldFrame(browser, server, kFlash, file, work, reduced ? "gentle" : "");
        ASSERT_EQ(held.problem, "") << held.log;
        const Picture page = load(file).crop(0, 0, 640, 480);
        ASSERT_EQ(page.width, 640);
        const uint8_t* middle = page.rgb.data() + (240 * 640 + 320) * 3;
        const uint8_t* edge = page.rgb.data() + (240 * 640 + 2) * 3;
        EXPECT_GE(edge[0] + edge[1] + edge[2], 3 * 250) << "the flash's edge is white";
        if (reduced) {
            EXPECT_LT(middle[0] + middle[1] + middle[2], 3 * 200) << "the picture shows";
            expectClose(page, gentleCapture, 6, kFlash);
        } else {
            EXPECT_GE(middle[0] + middle[1] + middle[2], 3 * 250) << "white all over";
        }
    }
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

// A file missing on the host stopped nothing: the downloads still running
// wrote over the error at once and the bar never moved on. Now the first
// failure stops the loading, its reason stays, and Retry fetches what is
// missing once the host has it.
TEST(Loading, AFileThatFailsStopsTheLoadingWithItsNameAndRetryFetchesIt) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    TempFolder dir;
    const std::string site = dir.path() + "/site";
    std::filesystem::copy(VEMU_WEB_SITE, site, std::filesystem::copy_options::recursive);
    const std::string picture = site + "/data/vinil.jpg";
    ASSERT_TRUE(std::filesystem::exists(picture));
    std::filesystem::rename(picture, dir.path() + "/vinil.jpg");
    // The start screen's picture is not the show's: the show goes on without
    // it, with its start and quit faces shown and the Ready line saying so.
    std::filesystem::remove(site + "/backgd.png");
    std::filesystem::remove(site + "/backgd-800.png"); // its half size, for small screens
    SiteServer server(site);
    DrivenPage page(Browser::Chromium, server, "", 640, 480, dir.path());
    const std::string status = "document.getElementById('status').textContent";
    ASSERT_TRUE(page.waitFor(status + ".includes('Could not load')", 60)) << page.problem();
    usleep(1500000); // what is still running must not write over it
    EXPECT_EQ(page.evaluate(status),
              "Could not load the show's files: data/vinil.jpg: 404 File not found");
    EXPECT_EQ(page.evaluate("document.getElementById('retry').classList.contains('hidden')"),
              "false");
    std::filesystem::rename(dir.path() + "/vinil.jpg", picture);
    ASSERT_TRUE(page.click("#retry"));
    EXPECT_TRUE(page.waitFor(
        status + " === 'Ready (the start screen\\'s picture backgd.png did not load)'", 120))
        << page.evaluate(status);
    EXPECT_EQ(page.evaluate("document.getElementById('start').className"), "face");
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

#ifdef VEMU_WEB_SITE
// The picture on the canvas as 64 x 48 grey values: the canvas drawn at
// 640 x 480 whatever its size, then each 10 x 10 block averaged, as the
// tests average democap's frame (the browser's own drawing down samples a
// few pixels a block, and a detailed frame then differs by chance).
std::vector<int> canvasPicture(DrivenPage& page) {
    const std::string text = page.evaluate(
        "(() => { const c = document.createElement('canvas'); c.width = 640; c.height = 480; "
        "const x = c.getContext('2d'); x.drawImage(canvas, 0, 0, 640, 480); "
        "const d = x.getImageData(0, 0, 640, 480).data; const v = []; "
        "for (let by = 0; by < 48; ++by) for (let bx = 0; bx < 64; ++bx) { let s = 0; "
        "for (let y = by * 10; y < by * 10 + 10; ++y) for (let i = (y * 640 + bx * 10) * 4, "
        "e = i + 40; i < e; i += 4) s += d[i] + d[i + 1] + d[i + 2]; "
        "v.push(Math.floor(s / 300)); } return v.join(' '); })()");
    std::vector<int> values;
    std::istringstream in(text);
    for (int v = 0; in >> v;) {
        values.push_back(v);
    }
    return values;
}

double meanDifference(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size() || a.empty()) {
        return 255;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return sum / static_cast<double>(a.size());
}

double meanOf(const std::vector<int>& values) {
    double sum = 0;
    for (int v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}
#endif

// The page waited for every file before Start (28 s on a phone's line).
// Now it starts once its first scenes' files are here, and the rest come
// while it plays: here the greetings come at 48 kbit/s. A seek into their
// scene waits for them, keeps its place and says so, then shows the frame
// democap draws there, never a blank tile.
TEST(Loading, TheShowStartsBeforeItsLaterFilesAndASeekToThemWaitsForThem) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    TempFolder dir;
    constexpr int32_t kFrame = 5803; // the greetings' tiles
    desktopFrames({kFrame}, dir.path() + "/desktop", dir.path());
    SiteServer server(VEMU_WEB_SITE, {"--slow", "data/greet=48", "--slow", "data/credits_fons=48"});
    DrivenPage page(Browser::Chromium, server, "autoplay", 640, 480, dir.path());
    const std::string lines = "vemuLines.join('\\n')";
    ASSERT_TRUE(page.waitFor(std::string(kShowPosition) + " > 100", 60)) << page.evaluate(lines);
    EXPECT_EQ(page.evaluate("fetched.has('data/credits_fons.png')"), "false")
        << "the show started before its later files came";
    page.evaluate("(() => { player.pause(); player.seek(" + std::to_string(kFrame) +
                  "); return 1; })()");
    EXPECT_FALSE(page.waitForLine("vemu: the show waits for data/", 5).empty())
        << page.evaluate(lines);
    EXPECT_EQ(page.evaluate(kShowPosition), std::to_string(kFrame)) << "its place";
    ASSERT_FALSE(page.waitForLine("vemu: the show goes on", 120).empty()) << page.evaluate(lines);
    EXPECT_EQ(page.evaluate(kShowPosition), std::to_string(kFrame));
    // The canvas and democap's frame, both drawn down to 64 x 48 grey.
    const Picture desktop = load(dir.path() + "/desktop" + frameFile(kFrame));
    ASSERT_EQ(desktop.width, 640);
    std::vector<int> small;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 10; ++dy) {
                for (int dx = 0; dx < 10; ++dx) {
                    const size_t at = (static_cast<size_t>(479 - (y * 10 + dy)) * 640 +
                                       static_cast<size_t>(x * 10 + dx)) *
                                      3;
                    sum += desktop.rgb[at] + desktop.rgb[at + 1] + desktop.rgb[at + 2];
                }
            }
            small.push_back(sum / 300);
        }
    }
    page.evaluate("document.getElementById('controls').classList.add('hidden')");
    EXPECT_LT(meanDifference(small, canvasPicture(page)), 6.0) << "democap's frame";
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

// After one visit the show was gone with its host ("This site can't be
// reached"), and a phone could not install it (no manifest). The service
// worker keeps the site once everything has arrived: a second visit, with
// the host gone, gets ready and plays; and Chromium's own check finds
// nothing that keeps it from being installed.
TEST(Loading, ASecondVisitOpensOfflineFromTheCopyKeptAtTheFirst) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    std::optional<SiteServer> server(std::in_place, VEMU_WEB_SITE);
    TempFolder dir;
    DrivenPage page(Browser::Chromium, *server, "", 640, 480, dir.path());
    ASSERT_FALSE(page.waitForLine("vemu: kept for offline use", 120).empty())
        << page.problem() << page.evaluate("vemuLines.join('\\n')");
    EXPECT_EQ(page.devtools("Page.getInstallabilityErrors"), R"({"installabilityErrors":[]})");
    const std::string address = server->url("");
    server.reset();
    page.evaluate("window.firstVisit = true");
    ASSERT_TRUE(page.navigate(address));
    ASSERT_TRUE(page.waitFor("window.firstVisit === undefined && window.vemuLines !== undefined && "
                             "vemuLines.some((l) => l.startsWith('vemu: ready '))",
                             60))
        << page.evaluate("vemuLines.join('\\n')");
    ASSERT_TRUE(page.click("#start"));
    EXPECT_TRUE(page.waitFor(std::string(kShowPosition) + " > 50", 30))
        << page.evaluate("vemuLines.join('\\n')");
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

// On a phone (portrait and landscape) and a tablet: the show as large as
// fits, every control inside the screen and at least 44 CSS px to hit with a
// thumb; on the phone a tap shows the controls, a second pauses, and the
// scrubber follows a dragged finger.
TEST(Touch, PhonesAndTabletsShowTheShowWholeAndTheControlsAnswerAFinger) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the Release build runs it";
#endif
#ifdef VEMU_WEB_SITE
    SiteServer server(VEMU_WEB_SITE);
    const char* shots = std::getenv("VEMU_DEVICE_SHOTS"); // a folder, to keep the screenshots
    const std::vector<std::pair<int, int>> sizes = {{390, 844}, {844, 390}, {1024, 768}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TempFolder dir;
        DrivenPage page(Browser::Chromium, server, "autoplay", width, height, dir.path(), true);
        ASSERT_TRUE(page.waitFor("player.isOpen()", 120)) << page.problem();
        const std::string box =
            page.evaluate("(() => { const r = canvas.getBoundingClientRect(); "
                          "return Math.round(r.width) + ' ' + Math.round(r.height); })()");
        int shownWidth = 0, shownHeight = 0;
        ASSERT_EQ(std::sscanf(box.c_str(), "%d %d", &shownWidth, &shownHeight), 2) << box;
        const int fits = std::min(width, height * 4 / 3);
        EXPECT_NEAR(shownWidth, fits, 1) << "the show as large as fits";
        EXPECT_NEAR(shownHeight, fits * 3 / 4, 1);
        // Every control inside the screen and big enough; the bar a thumb's
        // height to hit around its line.
        EXPECT_EQ(
            page.evaluate(
                "(() => { const small = []; "
                "for (const e of document.querySelectorAll('#playpause, .chapter')) { "
                "const r = e.getBoundingClientRect(); "
                "if (r.width < 44 || r.height < 44 || r.left < 0 || r.top < 0 || "
                "r.right > innerWidth || r.bottom > innerHeight) small.push(e.textContent); } "
                "const t = document.getElementById('track').getBoundingClientRect(); "
                "const y = t.top + t.height / 2; "
                "for (const d of [-20, 20]) { if (document.elementFromPoint(t.left + t.width / 2, "
                "y + d) !== document.getElementById('track')) small.push('track ' + d); } "
                "const cs = [...document.querySelectorAll('.chapter')].map((e) => "
                "e.getBoundingClientRect()); "
                "cs.forEach((a, i) => cs.slice(i + 1).forEach((b, j) => { "
                "if (a.left < b.right && b.left < a.right && a.top < b.bottom && "
                "b.top < a.bottom) small.push('chapters ' + (i + 1) + ' and ' + (i + j + 2)); })); "
                "return small.join(','); })()"),
            "");
        if (shots != nullptr) {
            page.screenshot(std::string(shots) + "/page-" + std::to_string(width) + "x" +
                            std::to_string(height) + ".png");
        }
        if (width != 390) {
            continue;
        }
        const std::pair<double, double> middle = {width / 2.0, height / 2.0};
        ASSERT_TRUE(
            page.waitFor("document.getElementById('controls').classList.contains('faded')", 10))
            << "the controls fade while the show plays";
        ASSERT_TRUE(page.touch({middle}));
        EXPECT_TRUE(
            page.waitFor("!document.getElementById('controls').classList.contains('faded')", 10))
            << "a tap shows the controls";
        EXPECT_EQ(page.evaluate("document.getElementById('playpause').getAttribute('aria-label')"),
                  "Pause")
            << "the first tap does not pause";
        ASSERT_TRUE(page.touch({middle}));
        EXPECT_TRUE(page.waitFor(
            "document.getElementById('playpause').getAttribute('aria-label') === 'Play'", 10))
            << "a second tap pauses";
        // A finger dragged along the bar from a tenth to half of it.
        const std::string track = page.evaluate(
            "(() => { const r = document.getElementById('track').getBoundingClientRect(); "
            "return r.left + ' ' + r.width + ' ' + (r.top + r.height / 2); })()");
        double left = 0, span = 0, y = 0;
        ASSERT_EQ(std::sscanf(track.c_str(), "%lf %lf %lf", &left, &span, &y), 3) << track;
        std::vector<std::pair<double, double>> drag;
        for (int i = 0; i <= 8; ++i) {
            drag.emplace_back(left + span * (0.1 + 0.05 * i), y);
        }
        ASSERT_TRUE(page.touch(drag));
        const int half = kLastShownFrame / 2;
        EXPECT_TRUE(page.waitFor(
            "Math.abs(" + std::string(kShowPosition) + " - " + std::to_string(half) + ") < 40", 10))
            << "at frame " << page.evaluate(kShowPosition) << ", not near " << half;
        // Paused, the phone turned: resizing the canvas cleared its picture,
        // which stayed black until play went on. It is drawn again at the
        // new size, and the controls leave most of it in sight.
        const std::vector<int> before = canvasPicture(page);
        ASSERT_GT(meanOf(before), 10) << "a picture to keep";
        ASSERT_TRUE(page.resize(height, width));
        ASSERT_TRUE(page.waitFor(
            "canvas.clientWidth === " + std::to_string(std::min(height, width * 4 / 3)), 10));
        usleep(300000);
        EXPECT_LE(meanDifference(before, canvasPicture(page)), 2.0) << "the picture as before";
        EXPECT_EQ(page.evaluate("document.getElementById('playpause').getAttribute('aria-label')"),
                  "Play");
        const double covered = std::stod(page.evaluate(
            "(() => { const p = canvas.getBoundingClientRect(); "
            "const c = document.getElementById('controls').getBoundingClientRect(); "
            "const h = Math.max(0, Math.min(p.bottom, c.bottom) - Math.max(p.top, c.top)); "
            "return h / p.height; })()"));
        EXPECT_LT(covered, 0.4) << "share of the picture's height under the paused controls";
        if (shots != nullptr) {
            page.screenshot(std::string(shots) + "/page-" + std::to_string(height) + "x" +
                            std::to_string(width) + "-paused.png");
        }
    }
#else
    GTEST_SKIP() << "no web build (VEMU_WEB_SITE)";
#endif
}

} // namespace
