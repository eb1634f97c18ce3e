// The page around the show: fetches data/ into the program's file system,
// then plays the show from the start button (the gesture browsers ask for
// before any sound). For tests: ?frames=A,B,... draws those frames exactly
// on one sheet; ?autoplay plays at once (where sound needs no gesture);
// ?from=N starts the show at frame N, the frames before it run unseen;
// ?hold stands on the first frame drawn (frame N of ?from=N), without sound;
// ?seeks=A,B,... plays the show a second, runs 1300 catch-up steps, pauses,
// then seeks to each frame in turn and lays the frames shown on a sheet, as
// ?frames does.
// The gentle show (no white flashes) is ticked where the browser asks for
// reduced motion, or by ?gentle. While the show plays, the address keeps its
// moment (#t=64.36, in seconds), so a link opens the show there.
"use strict";

const canvas = document.getElementById("canvas");
const launcher = document.getElementById("launcher");
const startButton = document.getElementById("start");
// The launcher's display-mode choice: 1 full screen, 0 a window.
let fullScreenChoice = 1;
const statusLine = document.getElementById("status");
const query = new URLSearchParams(location.search);
const framesParam = query.get("frames");
const autoplay = query.has("autoplay");
// The show's clock and length as the program states them, read once it runs.
const show = { frameMs: 0, lastShownFrame: 0, width: 0, height: 0 };
let runtimeReady = false;
const hold = query.has("hold");
const seeksParam = query.get("seeks");

// "#t=64.36": seconds into the show.
function frameOfHash() {
  const match = /(?:^#|&)t=([0-9]+(?:\.[0-9]*)?)/.exec(location.hash);
  if (!match) {
    return null;
  }
  return Math.min(show.lastShownFrame, Math.round(parseFloat(match[1]) * 1000 / show.frameMs));
}
let startFrame = 0; // from ?from= or the address's #t=, once the program runs
const gentleBox = document.getElementById("gentle");
gentleBox.checked =
  query.has("gentle") || window.matchMedia("(prefers-reduced-motion: reduce)").matches;

// Tasks of over 50 ms before the show starts, which keep the page from
// answering a tap (where the browser reports them: Chromium).
const longTasks = [];
if (window.PerformanceObserver && (PerformanceObserver.supportedEntryTypes || []).includes("longtask")) {
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      longTasks.push(Math.round(entry.duration) + " ms at " + Math.round(entry.startTime));
    }
  }).observe({ type: "longtask", buffered: true });
}

// The page's lines: in the console, and kept in order in window.vemuLines
// for whoever reads the page but not its console (a WebDriver session in
// WebKit, whose console goes nowhere; a viewer's bug report).
window.vemuLines = [];
function logLine(text, error = false) {
  window.vemuLines.push(text);
  if (error) {
    console.error(text);
  } else {
    console.log(text);
  }
}
function log(text, error = false) {
  logLine("vemu: " + text, error);
}

function say(text) {
  statusLine.textContent = text;
  log(text);
}

function fail(text) {
  statusLine.textContent = text;
  log(text, true);
  startButton.disabled = true;
}

// A few seconds of text over the show, which hides the launcher.
function note(text) {
  if (hold) {
    log(text); // a held frame is there to be pictured: nothing over it
    return;
  }
  const line = document.getElementById("note");
  line.textContent = text;
  line.classList.remove("hidden");
  log(text);
  clearTimeout(note.timer);
  note.timer = setTimeout(() => line.classList.add("hidden"), 6000);
}

// The sound's context, opened and resumed at a gesture (browsers let sound
// start only from one): the start button's click, or any earlier one on the
// start screen. The sound layer owns it; a page without Web Audio plays on
// without sound, as the start-up says. A gesture before the program runs
// opens nothing.
function openAudio() {
  if (runtimeReady) {
    Module._vemu_wake_audio();
  }
}

// The canvas's drawing buffer follows its size on screen (4:3 by its style),
// times the share the show draws at (smaller while the machine falls behind).
// A new size clears the canvas: the program draws its frame again where no
// pass will (paused, held, the start screen), unless the caller draws it
// (redraw false). True where the size changed.
function fitCanvas(redraw = true) {
  if (Module.fixedCanvas) {
    return false;
  }
  const scale = (window.devicePixelRatio || 1) * (Module.vemuDrawScale || 1);
  const width = Math.max(1, Math.round(canvas.clientWidth * scale));
  const height = Math.max(1, Math.round(canvas.clientHeight * scale));
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    if (Module.showOpen) {
      Module._vemu_resize(width, height);
      if (redraw) {
        Module._vemu_redraw();
      }
    }
    return true;
  }
  return false;
}

// The show's files in the order the show first draws them, three at a
// time, and the music beside them: streamed into the program as it comes
// (its pieces play as they decode), or written whole for the frame sheets.
// Each picture is handed to the program as it arrives, so the show can
// start once its first scenes' files are here, and the rest come while it
// plays. The bar shows the bytes loaded of all that the answers announced.
// The first file that fails (an answer other than 200, a broken
// connection, fewer bytes than its answer announced) stops the others, and
// the error names it; the files already here are kept for a retry, and the
// music's bytes already handed over are not handed over again.
const fetched = new Set();
let musicHandedOver = 0;
// Calls into the program wait while its start-up is suspended between two
// of its tasks (asyncify: nothing may run in the program meanwhile).
const program = {
  busy: false,
  waiting: [],
  call(f) {
    if (this.busy) {
      this.waiting.push(f);
    } else {
      f();
    }
  },
  async run(work) {
    this.busy = true;
    try {
      return await work();
    } finally {
      this.busy = false;
      this.waiting.splice(0).forEach((f) => f());
    }
  },
};
async function fetchData(streamMusic) {
  const music = "data/velda.ogg";
  const files = Module.UTF8ToString(Module._vemu_data_files()).split("\n").filter(Boolean)
    .map((line) => line.split("\t")[1]).filter((file) => !fetched.has(file));
  if (!Module.FS.analyzePath("/data").exists) {
    Module.FS.mkdir("/data");
  }
  const bar = document.getElementById("loaded");
  const stop = new AbortController();
  let loaded = 0;
  let announced = 0;
  let answered = 0;
  const show = () => {
    if (stop.signal.aborted) {
      return; // the error stays on the line
    }
    const share = answered === files.length && announced > 0 ? loaded / announced : 0;
    bar.style.width = (100 * Math.min(1, share)).toFixed(1) + "%";
    if (!startButton.disabled) {
      return; // Ready stays on the line while the rest comes
    }
    statusLine.textContent = "Loading " + (loaded / 1048576).toFixed(1) + " of " +
      (answered === files.length ? (announced / 1048576).toFixed(1) : "…") + " MB";
  };
  const version = (document.querySelector('meta[name="vemu-data"]') || {}).content;
  const handOver = (bytes, last) => program.call(() => {
    const at = bytes.length ? Module._malloc(bytes.length) : 0;
    if (bytes.length) {
      Module.HEAPU8.set(bytes, at);
    }
    Module._vemu_music_bytes(at, bytes.length, last ? 1 : 0);
    if (at) {
      Module._free(at);
    }
    musicPump.kick();
  });
  const one = async (file) => {
    const response = await fetch(version ? file + "?v=" + version : file, { signal: stop.signal });
    if (!response.ok) {
      throw new Error(file + ": " + response.status + " " + response.statusText);
    }
    const length = parseInt(response.headers.get("Content-Length") || "0", 10) || 0;
    announced += length;
    answered += 1;
    const streamed = streamMusic && file === music;
    const parts = [];
    let size = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      size += value.length;
      loaded += value.length;
      if (streamed) {
        // What an earlier try handed over already is skipped.
        const skip = Math.max(0, Math.min(value.length, musicHandedOver - (size - value.length)));
        if (skip < value.length) {
          handOver(value.subarray(skip), false);
          musicHandedOver += value.length - skip;
        }
      } else {
        parts.push(value);
      }
      show();
    }
    // A body the host compressed has another length than it announced.
    const encoding = response.headers.get("Content-Encoding");
    if (length > 0 && size !== length && (!encoding || encoding === "identity")) {
      throw new Error(file + ": " + size + " of its " + length + " bytes arrived");
    }
    fetched.add(file);
    if (streamed) {
      handOver(new Uint8Array(0), true);
      return;
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    Module.FS.writeFile("/" + file, bytes);
    if (file !== music) {
      program.call(() => Module.ccall("vemu_file_arrived", null, ["string"], [file]));
    }
  };
  const failed = (file) => (e) => {
    // The first failure is the one said; the others it stopped follow it.
    if (!stop.signal.aborted) {
      stop.abort();
      throw e.name === "TypeError" ? new Error(file + ": the connection failed (" + e.message + ")") : e;
    }
  };
  const queue = files.filter((file) => file !== music);
  const lane = async () => {
    while (queue.length > 0 && !stop.signal.aborted) {
      const file = queue.shift();
      await one(file).catch(failed(file));
    }
  };
  show();
  // The frame sheets (tests) ask for everything at once: they draw nothing
  // before every file is here.
  const lanes = Array.from({ length: streamMusic ? 3 : queue.length }, lane);
  if (files.includes(music)) {
    lanes.push(one(music).catch(failed(music)));
  }
  await Promise.all(lanes);
}

// The share of a task each slice of background work takes (the music's
// decoding, the moments noted): on a phone four times slower than this
// machine a slice stays well under the 50 ms past which a tap waits.
const sliceMs = 4;

// The music decoded as it comes, in short tasks, once the sound is open.
const musicPump = (() => {
  let timer = 0;
  let done = null;
  const run = () => {
    timer = 0;
    if (program.busy) {
      return; // kicked again when the program is free
    }
    if (Module._vemu_music_decode(sliceMs)) {
      timer = setTimeout(run, 0);
    } else if (done && fetched.has("data/velda.ogg")) {
      done();
      done = null;
    }
  };
  return {
    kick() {
      if (!timer) {
        timer = setTimeout(run, 0);
      }
    },
    // then() once every byte that came is decoded.
    whenDone(then) {
      done = then;
      this.kick();
    },
  };
})();

// What a start at startFrame needs for its first 6 s: here, or why the show
// cannot start. The rest comes far faster than the show plays, and each
// pass looks 2 s ahead (filesAhead in the program).
async function firstFiles() {
  musicPump.kick();
  for (;;) {
    const music = Module.UTF8ToString(Module._vemu_music_state());
    if (music.startsWith("fail: ")) {
      return "The show cannot start: can't load the music data/velda.ogg: " + music.slice(6);
    }
    if (!Module.UTF8ToString(Module._vemu_waiting_for(startFrame, 300))) {
      return "";
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Music that ends before the show plays, then silence: said where the
// viewer looks, as the desktop says it.
function sayMusicCutShort() {
  const music = Module.UTF8ToString(Module._vemu_music_state());
  if (music.startsWith("short: ")) {
    const text = "data/velda.ogg (" + music.slice(7) + ")";
    (Module.vemuMissing = Module.vemuMissing || []).push(text);
    sayLateMissing(text);
  }
}

// A file the show goes on without, found once Ready was said.
function sayLateMissing(text) {
  if (player.isOpen()) {
    note("The show goes on without part of its files: " + text);
  } else {
    say("Ready, but the show goes on without part of its files: " + Module.vemuMissing.join(", "));
  }
}

// The loading until every file is here: after a failure its reason stays
// on the start screen (or over the show) with a Retry button, which fetches
// what is missing.
async function fetchDataUntilDone(streamMusic) {
  const retry = document.getElementById("retry");
  for (;;) {
    try {
      await fetchData(streamMusic);
      document.getElementById("progress").classList.add("hidden");
      return;
    } catch (e) {
      fail("Could not load the show's files: " + e.message);
      if (player.isOpen()) {
        note("Could not load the show's files: " + e.message);
      }
      retry.classList.remove("hidden");
      retry.focus();
      await new Promise((resolve) => retry.addEventListener("click", resolve, { once: true }));
      retry.classList.add("hidden");
    }
  }
}

// For tests: each frame that showFrame(frame) puts on the canvas laid on a
// sheet four frames wide, at the show's own size, that then replaces the
// canvas, for one screenshot; laid(frame) once each is on the sheet. One
// task: each frame is read from the canvas before anything else draws
// there. False where showFrame failed.
function laySheet(frames, showFrame, laid = () => {}) {
  const width = show.width;
  const height = show.height;
  const columns = Math.min(4, frames.length);
  const sheet = document.createElement("canvas");
  sheet.width = width * columns;
  sheet.height = height * Math.ceil(frames.length / columns);
  const context = sheet.getContext("2d");
  for (let i = 0; i < frames.length; ++i) {
    if (!showFrame(frames[i])) {
      return false;
    }
    context.drawImage(canvas, (i % columns) * width, Math.floor(i / columns) * height);
    laid(frames[i]);
  }
  document.getElementById("stage").replaceChildren(sheet);
  sheet.style.position = "fixed";
  sheet.style.left = "0";
  sheet.style.top = "0";
  document.title = "frames drawn";
  return true;
}

// Frame-exact, for tests: each listed frame drawn as democap draws it.
async function drawFrames(frames) {
  canvas.width = show.width;
  canvas.height = show.height;
  launcher.classList.add("hidden");
  if (!Module._vemu_open(show.width, show.height)) {
    fail("no WebGL 2 here");
    return;
  }
  const started = performance.now();
  const drawn = laySheet(frames, (frame) => {
    if (Module._vemu_draw_frame(frame, show.width, show.height)) {
      return true;
    }
    fail("frame " + frame + " is not one the show draws (in rising order, up to its end)");
    return false;
  });
  if (drawn) {
    log(frames.length + " frames drawn in " + Math.round(performance.now() - started) + " ms");
  }
}

async function play() {
  startButton.disabled = true;
  openAudio();
  if (fullScreenChoice === 1 && document.documentElement.requestFullscreen) {
    try {
      await document.documentElement.requestFullscreen();
    } catch (e) {
      log("no full screen here, playing in the window");
    }
  }
  launcher.classList.add("hidden");
  fitCanvas(false); // the start draws its frame
  Module.vemuStartedAt = performance.now();
  idleWork.to("play");
  const problem = Module.ccall("vemu_start", "string", ["number", "number", "number"],
                               [startFrame, hold ? 1 : 0, gentleBox.checked ? 1 : 0]);
  log(gentleBox.checked ? "the gentle show" : "the show");
  if (!longTasks.started) {
    longTasks.started = true;
    log(longTasks.length + " tasks over 50 ms before the start" +
        (longTasks.length ? ": " + longTasks.join(", ") : ""));
  }
  log("start-up in " + Math.round(performance.now() - Module.vemuStartedAt) + " ms");
  // The first frame is drawn on the next animation frame, shown on the one after.
  requestAnimationFrame(() => requestAnimationFrame(() => log(
    "first frame " + Math.round(performance.now() - Module.vemuStartedAt) +
    " ms after the start button")));
  if (problem) {
    launcher.classList.remove("hidden");
    fail("The show cannot start: " + problem);
    return;
  }
  if (!hold) {
    player.open();
  }
  if (seeksParam !== null) {
    // As on a slow machine: the show plays a while, falls behind through
    // the hall (whose pictures advance otherwise on catch-up steps), is
    // paused, then seeks (every file is here: see onRuntimeInitialized).
    setTimeout(() => {
      player.pause();
      Module._vemu_catch_up(1300);
      seekSheet(seeksParam.split(",").map((f) => parseInt(f, 10)));
    }, 1000);
  }
}

// The show's start-up while the start screen shows, in short tasks, on the
// canvas kept unseen (the loading frames are not drawn at all): pictures
// uploaded, music decoded, the first frame drawn once. The start button
// then only starts the sound and the clock.
function openCanvas() {
  canvas.style.visibility = "hidden";
  fitCanvas();
  if (!Module._vemu_open(canvas.width, canvas.height)) {
    return "This browser has no WebGL 2.";
  }
  Module.showOpen = true;
  return "";
}

async function prepare() {
  say("Preparing the show…");
  const began = performance.now();
  const problem = await program.run(
    () => Module.ccall("vemu_prepare", "string", [], [], { async: true }));
  log("prepared in " + Math.round(performance.now() - began) + " ms");
  return problem ? "The show cannot start: " + problem : "";
}

// What makes seeks quick, done where it costs the viewer nothing, after the
// start button is ready: first the show's moments noted (in short slices on
// the start screen and in a pause, and in the browser's idle time while the
// show plays), so that a seek runs up a few frames at most; then, on the
// start screen, frames of each scene drawn once, small and unseen, so that
// the browser's GL has built what each draws with before a seek needs it.
// A warm-up frame hands its drawing to the GL and goes on only once the GL
// is done (a fence), so that no task waits for it.
const idleWork = (() => {
  let mode = "screen"; // the start screen, "pause" or "play"
  let timer = 0;
  let idle = 0;
  let notedAll = false;
  let warmNext = 0; // the next scene frame to warm; -1 when every one is
  let warming = false; // the canvas is small and hidden meanwhile
  let fence = null;
  let began = 0;
  const gl = () => canvas.getContext("webgl2");
  const endWarming = (drawFrame) => {
    if (!warming) {
      return;
    }
    warming = false;
    if (drawFrame && !fitCanvas()) {
      Module._vemu_redraw(); // the frame the canvas showed, at its size
    }
    canvas.style.visibility = "";
  };
  const slice = (deadline) => {
    timer = 0;
    idle = 0;
    began = began || performance.now();
    if (!notedAll) {
      // Slices that leave the browser its frames while the show plays.
      const budget = mode !== "play" ? sliceMs : deadline && deadline.timeRemaining
        ? Math.max(1, Math.min(6, deadline.timeRemaining() - 2)) : 3;
      if (!Module._vemu_note_slice(budget)) {
        notedAll = true;
        log("every moment noted in " + Math.round(performance.now() - began) + " ms");
        began = 0;
      }
    } else if (mode === "screen" && warmNext >= 0) {
      if (fence) {
        const status = gl().clientWaitSync(fence, 0, 0);
        if (status === gl().TIMEOUT_EXPIRED) {
          timer = setTimeout(slice, 4);
          return;
        }
        gl().deleteSync(fence);
        fence = null;
      }
      if (!warming) {
        warming = true;
        canvas.style.visibility = "hidden";
        canvas.width = 160;
        canvas.height = 120;
        Module._vemu_resize(160, 120);
      }
      if (Module._vemu_warm_scene(warmNext, 0)) {
        warmNext += 1;
        fence = gl().fenceSync(gl().SYNC_GPU_COMMANDS_COMPLETE, 0);
      } else {
        warmNext = -1;
        endWarming(true);
        log("every scene drawn once in " + Math.round(performance.now() - began) + " ms");
        began = 0;
      }
    }
    schedule();
  };
  const schedule = () => {
    if (timer || idle || (notedAll && (warmNext < 0 || mode !== "screen"))) {
      return;
    }
    if (mode === "play") {
      if (window.requestIdleCallback) {
        idle = requestIdleCallback(slice, { timeout: 500 });
      } else {
        timer = setTimeout(slice, 50);
      }
    } else {
      timer = setTimeout(slice, 0);
    }
  };
  return {
    // On the start screen, paused, or playing (idle time only).
    to(newMode) {
      if (newMode !== "screen") {
        endWarming(false); // whoever leaves the start screen sizes the canvas
      }
      clearTimeout(timer);
      if (idle) {
        cancelIdleCallback(idle);
      }
      timer = 0;
      idle = 0;
      mode = newMode;
      schedule();
    },
  };
})();

function backToLauncher() {
  player.close();
  idleWork.to("screen");
  // The launcher starts the show from its start again.
  history.replaceState(null, "", location.pathname + location.search);
  startFrame = parseInt(query.get("from") || "", 10) || 0;
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  }
  launcher.classList.remove("hidden");
  startButton.disabled = false;
}

// The start screen, laid out as the launcher lays its window: its picture
// scaled from the 1600 x 1200 design to the window and centred, its key red
// see-through, the start and quit faces shown while the pointer is over
// them, the full-screen toggle showing the choice. The launcher's own code
// gives the layout and draws the faces.
const launcherScreen = (() => {
  const backdrop = document.getElementById("backdrop");
  const quit = document.getElementById("quit");
  const toggle = document.getElementById("toggle");
  const toggles = [];
  let built = false;

  // A picture from the program: width, height, then RGBA rows top first.
  const programPicture = (which) => {
    const at = Module._vemu_launcher_picture(which);
    const words = new Int32Array(Module.HEAPU8.buffer, at, 2);
    const width = words[0];
    const height = words[1];
    const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, at + 8, width * height * 4);
    return new ImageData(new Uint8ClampedArray(pixels), width, height);
  };
  const paint = (canvasElement, picture) => {
    canvasElement.width = picture.width;
    canvasElement.height = picture.height;
    canvasElement.getContext("2d").putImageData(picture, 0, 0);
  };
  const place = (element, x, y, width, height) => {
    element.style.left = x + "px";
    element.style.top = y + "px";
    element.style.width = width + "px";
    element.style.height = height + "px";
  };
  const layOut = () => {
    if (!built) {
      return;
    }
    const lines = Module.UTF8ToString(
      Module._vemu_launcher_layout(window.innerWidth, window.innerHeight)).split("\n");
    const [marginX, marginY, width, height] = lines[0].split(" ").map(Number);
    place(backdrop, marginX, marginY, width, height);
    [quit, startButton, toggle].forEach((element, i) => {
      const [x, y, w, h] = lines[i + 1].split(" ").map(Number);
      place(element, x, y, w, h);
    });
  };
  const showChoice = () => {
    paint(toggle.querySelector("canvas"), toggles[fullScreenChoice]);
    toggle.setAttribute("aria-label", "Full screen: " + (fullScreenChoice === 1 ? "on" : "off"));
    toggle.setAttribute("aria-pressed", fullScreenChoice === 1 ? "true" : "false");
  };

  // "backgd.png" with its key red, and only that, made see-through.
  // Decoded off the page's thread, keyed a band of rows a task, so that the
  // page answers meanwhile; begun at once, while the program still loads.
  // Without it the start and quit faces stay shown, as the launcher's do.
  let pictureCame = null;
  let pictureArrived = false;
  const pictureHere = new Promise((resolve) => {
    pictureCame = () => {
      pictureArrived = true;
      resolve();
    };
  });
  const loadBackground = async () => {
    const image = new Image();
    // Come (its bytes here), before its decoding: the line is free then.
    image.onload = image.onerror = () => pictureCame();
    // Half its size where it is shown small (as index.html preloads it).
    const small = window.matchMedia("(max-width: 800px), (max-height: 600px)").matches;
    image.src = small ? "backgd-800.png" : "backgd.png";
    try {
      await image.decode();
    } catch (e) {
      pictureCame();
      return false;
    }
    backdrop.width = image.naturalWidth;
    backdrop.height = image.naturalHeight;
    const context = backdrop.getContext("2d", { willReadFrequently: true });
    context.drawImage(image, 0, 0, backdrop.width, backdrop.height);
    // A pixel at a time as one word: opaque pure red, in this machine's byte order.
    const red = new Uint32Array(new Uint8Array([255, 0, 0, 255]).buffer)[0];
    const band = 200;
    for (let top = 0; top < backdrop.height; top += band) {
      const rows = Math.min(band, backdrop.height - top);
      const picture = context.getImageData(0, top, backdrop.width, rows);
      const pixels = new Uint32Array(picture.data.buffer);
      for (let i = 0; i < pixels.length; ++i) {
        if (pixels[i] === red) {
          pixels[i] = 0;
        }
      }
      context.putImageData(picture, 0, top);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    // Shown at once, centred at its largest, while the program still comes on a
    // slow line: the launcher's layout places it so too, and then the faces.
    if (!built) {
      backdrop.classList.add("early");
      backdrop.classList.remove("hidden");
      log("picture of the start screen shown " + Math.round(performance.now()) + " ms after the page opened");
    }
    return true;
  };

  const backgroundPicture = framesParam === null ? loadBackground() : Promise.resolve(false);
  if (framesParam !== null) {
    pictureCame();
  }

  quit.addEventListener("click", () => {
    if (history.length > 1) {
      history.back();
    } else {
      say("Closed: reload the page to open the show again.");
      [quit, startButton, toggle, backdrop].forEach((e) => e.classList.add("hidden"));
    }
  });
  toggle.addEventListener("click", () => {
    fullScreenChoice = fullScreenChoice === 1 ? 0 : 1;
    showChoice();
  });
  window.addEventListener("resize", layOut);
  // Any gesture on the start screen opens the sound output ahead of the start button.
  launcher.addEventListener("pointerdown", openAudio);
  launcher.addEventListener("keydown", openAudio);

  return {
    // The start screen's picture has come (or will not).
    pictureHere: () => pictureHere,
    pictureArrived: () => pictureArrived,
    async build() {
      paint(quit.querySelector("canvas"), programPicture(0));
      paint(startButton.querySelector("canvas"), programPicture(1));
      toggles[0] = programPicture(2);
      toggles[1] = programPicture(3);
      showChoice();
      built = true;
      const background = await backgroundPicture;
      backdrop.classList.remove("early");
      backdrop.classList.toggle("hidden", !background);
      if (!background) {
        backgroundMissing = true;
        [quit, startButton].forEach((e) => e.classList.remove("hover"));
      }
      [quit, startButton, toggle].forEach((e) => e.classList.remove("hidden"));
      layOut();
      log("start screen " + Math.round(performance.now()) + " ms after the page opened");
    },
  };
})();

// backgd.png did not load: said with Ready, since the start screen lacks it.
let backgroundMissing = false;

// "1:04.4": minutes, seconds and tenths of frame's moment.
function clockText(frame) {
  const tenths = Math.floor(frame * show.frameMs / 100);
  const seconds = Math.floor(tenths / 10);
  return Math.floor(seconds / 60) + ":" + String(seconds % 60).padStart(2, "0") + "." + (tenths % 10);
}

// "HallPortraits" as "Hall portraits".
function sceneTitle(name) {
  return name.replace(/([a-z])([A-Z])/g, (_, a, b) => a + " " + b.toLowerCase());
}

// The player around a show that plays: a scrubber with the scenes as
// chapters, pause and resume, seeks by key, the moment kept in the address.
const player = (() => {
  const controls = document.getElementById("controls");
  const track = document.getElementById("track");
  const played = document.getElementById("played");
  const thumb = document.getElementById("thumb");
  const tip = document.getElementById("tip");
  const time = document.getElementById("time");
  const sceneLabel = document.getElementById("scene");
  const button = document.getElementById("playpause");
  let frames = 1; // the show's, from build()
  let chapters = [];
  let open = false;
  // The program owns the pause; the player only asks it.
  const isPaused = () => Module._vemu_paused() === 1;
  let dragging = false;
  let fadeTimer = 0;
  let lastHash = "";

  const chapterAt = (frame) => {
    let found = null;
    for (const c of chapters) {
      if (frame >= c.first && frame <= c.last) {
        found = c;
      }
    }
    return found;
  };
  const frameAtX = (x) => {
    const box = track.getBoundingClientRect();
    return Math.round(Math.min(1, Math.max(0, (x - box.left) / box.width)) * show.lastShownFrame);
  };
  const showPosition = (frame) => {
    const share = (100 * frame / frames).toFixed(3) + "%";
    played.style.width = share;
    thumb.style.left = share;
    time.textContent = clockText(frame) + " / " + clockText(frames);
    track.setAttribute("aria-valuenow", (frame * show.frameMs / 1000).toFixed(2));
    const chapter = chapterAt(frame);
    // Read as a time: "1:04 of 2:28, Hard flash".
    const spoken = (f) => clockText(f).replace(/\.[0-9]$/, "");
    track.setAttribute("aria-valuetext", spoken(frame) + " of " + spoken(frames) +
                       (chapter ? ", " + chapter.title : ""));
    sceneLabel.textContent = chapter ? chapter.title : "";
    for (const c of chapters) {
      c.marker.classList.toggle("current", c === chapter);
    }
  };
  const keepMoment = (frame) => {
    const hash = "#t=" + (frame * show.frameMs / 1000).toFixed(2);
    if (hash !== lastHash) {
      lastHash = hash;
      history.replaceState(null, "", hash);
    }
  };
  const fade = () => {
    clearTimeout(fadeTimer);
    controls.classList.remove("faded");
    document.body.classList.remove("faded");
    if (!isPaused() && !dragging) {
      fadeTimer = setTimeout(() => {
        controls.classList.add("faded");
        document.body.classList.add("faded");
      }, 2500);
    }
  };
  const seek = (frame) => {
    const shown = Module._vemu_seek(frame);
    if (shown >= 0) {
      showPosition(shown);
      keepMoment(shown);
    }
    return shown;
  };
  const setPaused = (on) => {
    Module._vemu_pause(on ? 1 : 0);
    if (navigator.mediaSession) {
      navigator.mediaSession.playbackState = on ? "paused" : "playing";
    }
    idleWork.to(on ? "pause" : "play");
    button.innerHTML = on ? "&#9654;" : "&#10074;&#10074;";
    button.setAttribute("aria-label", on ? "Play" : "Pause");
    fade();
  };
  // Media keys and a phone's lock screen drive the show as a video's.
  const session = navigator.mediaSession;
  const tellSession = (frame) => {
    if (session && session.setPositionState) {
      try {
        session.setPositionState({ duration: frames * show.frameMs / 1000, playbackRate: 1,
                                   position: Math.min(frame, frames) * show.frameMs / 1000 });
      } catch (e) {
        // A browser that refuses the state still takes the actions.
      }
    }
  };
  if (session) {
    const on = (action, handler) => {
      try {
        session.setActionHandler(action, handler);
      } catch (e) {
        // Not every browser knows every action.
      }
    };
    const by = (seconds) => seek(Module._vemu_position() + Math.round(seconds * 1000 / show.frameMs));
    on("play", () => open && setPaused(false));
    on("pause", () => open && setPaused(true));
    on("seekto", (details) => open && seek(Math.round(details.seekTime * 1000 / show.frameMs)));
    on("seekbackward", (details) => open && by(-(details.seekOffset || 5)));
    on("seekforward", (details) => open && by(details.seekOffset || 5));
  }
  const follow = () => {
    if (!open) {
      return;
    }
    if (!dragging) {
      const frame = Module._vemu_position();
      showPosition(frame);
      if (frame % Math.round(1000 / show.frameMs) === 0 || isPaused()) { // each second
        keepMoment(frame);
        tellSession(frame);
      }
    }
    requestAnimationFrame(follow);
  };

  track.addEventListener("pointerdown", (event) => {
    dragging = true;
    track.setPointerCapture(event.pointerId);
    showPosition(frameAtX(event.clientX));
    fade();
  });
  track.addEventListener("pointermove", (event) => {
    const frame = frameAtX(event.clientX);
    const chapter = chapterAt(frame);
    tip.textContent = (chapter ? chapter.title + " · " : "") + clockText(frame);
    tip.style.left = (100 * frame / frames).toFixed(3) + "%";
    tip.classList.remove("hidden");
    if (dragging) {
      showPosition(frame);
    }
  });
  track.addEventListener("pointerleave", () => tip.classList.add("hidden"));
  track.addEventListener("pointerup", (event) => {
    if (dragging) {
      dragging = false;
      seek(frameAtX(event.clientX));
      fade();
    }
  });
  // Focus goes back to the page after a click, so Space pauses, not clicks again.
  button.addEventListener("click", () => {
    setPaused(!isPaused());
    button.blur();
  });
  // A finger: a tap on the picture shows the controls, a second one (while
  // they show) pauses or plays on.
  canvas.addEventListener("pointerup", (event) => {
    if (!open || event.pointerType === "mouse") {
      return;
    }
    if (controls.classList.contains("faded")) {
      fade();
    } else {
      setPaused(!isPaused());
    }
  });
  document.addEventListener("mousemove", () => {
    if (open) {
      fade();
    }
  });
  // A link into the show followed from the page itself.
  window.addEventListener("hashchange", () => {
    const frame = frameOfHash();
    if (frame === null || location.hash === lastHash) {
      return;
    }
    if (open) {
      seek(frame);
    } else {
      startFrame = frame;
      if (!startButton.disabled) {
        say("Ready: the show starts at " + clockText(frame));
      }
    }
  });

  return {
    // The chapters from the program's own schedule.
    build() {
      frames = show.lastShownFrame + 1;
      const list = Module.UTF8ToString(Module._vemu_chapters()).split("\n").filter(Boolean);
      const box = document.getElementById("chapters");
      chapters = list.map((line, i) => {
        const [first, name] = line.split("\t");
        return { first: parseInt(first, 10), title: sceneTitle(name), number: i + 1 };
      });
      chapters.forEach((c, i) => {
        c.last = Math.min(show.lastShownFrame, i + 1 < chapters.length ? chapters[i + 1].first - 1 : show.lastShownFrame);
        const segment = document.createElement("div");
        segment.className = "segment";
        segment.style.left = (100 * c.first / frames).toFixed(3) + "%";
        segment.style.width = (100 * (c.last - c.first + 1) / frames).toFixed(3) + "%";
        track.insertBefore(segment, played);
        c.marker = document.createElement("button");
        c.marker.className = "chapter";
        c.marker.textContent = String(c.number);
        c.marker.title = c.title + " (" + clockText(c.first) + ")";
        c.marker.setAttribute("aria-label", "Chapter " + c.number + ": " + c.title);
        c.centre = (c.first + (c.last - c.first) / 2) / frames;
        c.marker.style.left = (100 * c.centre).toFixed(3) + "%";
        c.marker.addEventListener("click", () => {
          seek(c.first);
          c.marker.blur();
          fade();
        });
        box.appendChild(c.marker);
      });
      this.prime();
    },
    // Laid out and painted while the start screen shows, all but unseen under
    // the launcher and out of reach: their first paint takes a software
    // renderer 100 ms and more, which the show's first frames would wait for.
    prime() {
      if (hold) {
        controls.classList.add("hidden"); // nothing over a held frame
        return;
      }
      controls.classList.add("primed");
      controls.inert = true;
      controls.classList.remove("hidden");
      this.layChapters();
    },
    // The numbers in rows, each on the first row where it clears the one
    // before it: a short scene's number beside its neighbour's (or, on a
    // narrow screen, finger-sized buttons) goes on a further row.
    layChapters() {
      const box = document.getElementById("chapters");
      if (getComputedStyle(box).display === "flex") {
        return; // a row of their own, laid out by the style (a phone on its side)
      }
      const width = track.getBoundingClientRect().width;
      const rights = [];
      let rowHeight = 0;
      for (const c of chapters) {
        const size = c.marker.getBoundingClientRect();
        rowHeight = Math.max(rowHeight, size.height + 4);
        const left = c.centre * width - size.width / 2;
        let row = rights.findIndex((right) => right + 2 <= left);
        if (row < 0) {
          row = rights.length;
          rights.push(0);
        }
        rights[row] = left + size.width;
        c.marker.style.top = row * rowHeight + "px";
      }
      box.style.height = rights.length * rowHeight + "px";
    },
    open() {
      open = true;
      if (session && window.MediaMetadata) {
        session.metadata = new MediaMetadata({
          title: "Vemu", artist: "a real-time demo",
          artwork: [{ src: "favicon.svg", sizes: "any", type: "image/svg+xml" }],
        });
      }
      button.innerHTML = "&#10074;&#10074;";
      controls.classList.remove("hidden", "primed");
      controls.inert = false;
      this.layChapters();
      fade();
      requestAnimationFrame(follow);
    },
    close() {
      open = false;
      clearTimeout(fadeTimer);
      controls.classList.remove("faded");
      this.prime();
      document.body.classList.remove("faded");
    },
    isOpen() {
      return open;
    },
    pause() {
      if (open && !isPaused()) {
        setPaused(true);
      }
    },
    key(event) {
      const step = 5000 / show.frameMs;
      if (event.key === " " || event.code === "Space") {
        event.preventDefault();
        setPaused(!isPaused());
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        event.preventDefault();
        seek(Module._vemu_position() + (event.key === "ArrowLeft" ? -step : step));
        fade();
      }
    },
    seek: seek,
  };
})();

// For tests: from the held frame, a seek to each frame in turn, each frame
// shown laid on a sheet, as ?frames lays them, and how long each took until
// its picture could be read (which waits for the GL's work).
function seekSheet(frames) {
  Module.fixedCanvas = true;
  canvas.width = show.width;
  canvas.height = show.height;
  Module._vemu_resize(show.width, show.height);
  log("seeks from frame " + Module._vemu_position());
  let began = 0;
  const seek = (frame) => {
    began = performance.now();
    if (player.seek(frame) !== frame) {
      fail("no seek to frame " + frame);
      return false;
    }
    return true;
  };
  const took = (frame) =>
    log("seek to frame " + frame + ": " + (performance.now() - began).toFixed(1) + " ms");
  if (laySheet(frames, seek, took)) {
    player.close();
    document.getElementById("controls").classList.add("hidden"); // nothing over the sheet
    log(frames.length + " frames drawn");
  }
}

var Module = {
  canvas: canvas,
  print: (text) => logLine(text),
  printErr: (text) => logLine(text, true),
  vemuFitCanvas: () => fitCanvas(),
  vemuEvent: (event, drawn, caughtUp, meanLag, maxLag, longestPass, longestPassFrame,
              leastScale) => {
    if (event === "held") {
      document.title = "Vemu: held";
      log("held at frame " + startFrame);
      return; // the frame stays on the canvas, with nothing over it
    }
    log("show " + event + ": " + drawn + " frames drawn, " + caughtUp +
                " catch-up steps; pictures after their moment in the music by " +
                meanLag.toFixed(1) + " ms on average, " + maxLag.toFixed(1) + " ms at most; " +
                "longest pass " + longestPass.toFixed(1) + " ms (to frame " + longestPassFrame + "); " +
                Math.round(performance.now() - Module.vemuStartedAt) + " ms from the start button; " +
                "drawn at " + leastScale.toFixed(2) + " of the window's size at the least");
    document.title = "Vemu: " + event;
    backToLauncher();
  },
  vemuNote: (text) => note(text),
  // The show waits for a file it needs next (text names it), or goes on.
  vemuBuffering: (text) => {
    const line = document.getElementById("note");
    clearTimeout(note.timer);
    if (!text) {
      line.classList.add("hidden");
      log("the show goes on");
      return;
    }
    line.textContent = "Loading " + (text === "data/velda.ogg" ? "the music" : text) +
      "… the show goes on once it is here";
    line.classList.remove("hidden");
    log("the show waits for " + text);
  },
  onRuntimeInitialized: async () => {
    runtimeReady = true;
    show.frameMs = Module._vemu_frame_ms();
    show.lastShownFrame = Module._vemu_last_shown_frame();
    show.width = Module._vemu_show_width();
    show.height = Module._vemu_show_height();
    startFrame = parseInt(query.get("from") || "", 10) || frameOfHash() || 0;
    if (framesParam !== null) {
      await fetchDataUntilDone(false);
      await drawFrames(framesParam.split(",").map((f) => parseInt(f, 10)));
      return;
    }
    // The launcher's picture while the data comes, the show's GL context
    // (a long step for a software GL) and its start-up meanwhile; the files
    // go on coming after Ready, while the show plays.
    const screen = launcherScreen.build();
    // The start screen first where its picture is here already: the GL
    // context is a long step (400 ms in a software GL). Where the picture is
    // still on the line, the context is made meanwhile.
    if (launcherScreen.pictureArrived()) {
      await screen;
    }
    const opened = openCanvas();
    // The seek sheets (tests) take every file first: each of their seeks
    // is shown at once, and never waits for a file.
    const streaming = seeksParam === null;
    if (streaming) {
      Module._vemu_stream_music();
    }
    // The start-up meanwhile, where the files come as it runs.
    const started = opened ? Promise.resolve(opened) : streaming ? prepare() : null;
    // The start screen's picture first: on a slow line the show's files
    // would share the line with it.
    await launcherScreen.pictureHere();
    const loading = fetchDataUntilDone(streaming);
    if (!streaming) {
      await loading;
    }
    const problem = await (started || prepare()) || await firstFiles();
    if (problem) {
      fail(problem);
      return;
    }
    loading.then(() => {
      keepForOffline();
      musicPump.whenDone(sayMusicCutShort);
    });
    await screen;
    // The frame the show stands on, now that its pictures are here.
    Module._vemu_redraw();
    canvas.style.visibility = "";
    // A show that starts later on (a link's moment) needs the moments up to
    // there, or its start would run up from the beginning in one task.
    while (startFrame > 0 && Module._vemu_noted_until() < startFrame && Module._vemu_note_slice(sliceMs)) {
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    player.build();
    say(startFrame > 0 ? "Ready: the show starts at " + clockText(startFrame) : "Ready");
    if (Module.vemuMissing) {
      // The show goes on without them, as on the desktop, and says so where
      // the viewer looks.
      say("Ready, but the show goes on without part of its files: " +
          Module.vemuMissing.join(", "));
    }
    if (backgroundMissing) {
      say(statusLine.textContent + " (the start screen's picture backgd.png did not load)");
    }
    log("ready " + Math.round(performance.now()) + " ms after the page opened");
    Module.vemuLateMissing = sayLateMissing;
    startButton.disabled = false;
    idleWork.to("screen");
    if (autoplay) {
      fullScreenChoice = 0;
      play();
    }
  },
};

// Once every file is here, the service worker keeps a copy of the site (from
// the browser's cache, so nothing crosses the line twice): the next visit
// opens from it, offline too. Not for the tests' frame sheets.
function keepForOffline() {
  // The manifest only now: Chromium fetches its icons at once, which on a
  // slow line would come before the start screen's picture.
  const manifest = document.createElement("link");
  manifest.rel = "manifest";
  manifest.href = "manifest.webmanifest";
  document.head.appendChild(manifest);
  if (!("serviceWorker" in navigator)) {
    log("no service worker here: nothing kept for offline use");
    return;
  }
  // Kept once a worker is active; its install fails where a file is lost on
  // the way (serviceWorker.ready would then wait for good), and is tried again.
  const active = (registration) => new Promise((resolve, reject) => {
    const worker = registration.installing || registration.waiting;
    if (registration.active || !worker) {
      return registration.active ? resolve() : reject(new Error("no worker"));
    }
    worker.addEventListener("statechange", () => {
      if (worker.state === "activated") {
        resolve();
      } else if (worker.state === "redundant") {
        reject(new Error("its copy of the site failed"));
      }
    });
  });
  const tryKeeping = (tries) => navigator.serviceWorker.register("sw.js")
    .then(active)
    .then(() => log("kept for offline use"))
    .catch((e) => {
      log("nothing kept for offline use: " + e.message);
      if (tries > 1) {
        setTimeout(() => tryKeeping(tries - 1), 2000);
      }
    });
  tryKeeping(3);
}

// Whatever goes wrong is said on the page, where the viewer looks, and not
// only in the console.
function pageError(text) {
  launcher.classList.remove("hidden");
  fail("Something went wrong: " + text);
}
window.addEventListener("error", (event) => pageError(event.message || String(event.error)));
window.addEventListener("unhandledrejection", (event) =>
  pageError(event.reason && event.reason.message ? event.reason.message : String(event.reason)));

startButton.addEventListener("click", play);
document.getElementById("gentle-start").addEventListener("click", (event) => {
  event.preventDefault();
  gentleBox.checked = true;
  if (!startButton.disabled) {
    play();
  }
});
window.addEventListener("resize", () => {
  fitCanvas();
  if (player.isOpen()) {
    player.layChapters();
  }
});
document.addEventListener("keydown", (event) => {
  if (!launcher.classList.contains("hidden")) {
    return;
  }
  if (event.key === "Escape") {
    Module._vemu_stop();
  } else if (player.isOpen()) {
    player.key(event);
  }
});
