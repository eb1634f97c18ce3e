#pragma once
// What the page asks of the browser's sound layer beyond the FSOUND calls:
// the music streamed as its bytes come, and held back at FSOUND_PlaySound
// (the start-up runs before the start button) until the show's clock
// starts, from the moment the show starts at (a link's #t=).
#include <cstddef>
#include <cstdint>
#include <string>

// FSOUND_Sample_Load of `name` takes its bytes from webSoundStreamBytes, as
// they come, instead of reading the file: it returns at once, and the music
// plays as far as it is decoded.
void webSoundStream(const char* name);
void webSoundStreamBytes(const uint8_t* bytes, size_t size, bool last);
// Decodes what has come for about budgetMs (only once the sound is open);
// true while bytes here remain to decode.
bool webSoundStreamDecode(double budgetMs);
// How far the music is decoded, in ms from its start; infinity once all of
// it is (or the show's length), with why the stream stopped short, if it did,
// in problem.
double webSoundDecodedMs(std::string* problem = nullptr);
// The music decoded so far, in ms: its whole length once all of it is.
double webSoundLengthMs();

// On: FSOUND_Sample_Load decodes the music in parts, handing back to the
// browser between them (emscripten_sleep: only where the caller was called
// asynchronously).
void webSoundDecodeInParts(bool on);
// While held, FSOUND_PlaySound only notes the sample.
void webSoundHoldPlay(bool hold);
// Starts the noted sample offsetSeconds into it, as often as the show is
// started, once the browser has settled after the click (its animation
// frames steady and its audio clock moving; 2.5 s at most): until then the
// show's clock stands just before the offset. False when none was noted.
bool webSoundStartHeld(double offsetSeconds);
// The show's clock: milliseconds since the music's first sample as heard,
// or on the performance clock while there is no sound; -1 before the start.
double webSoundClockMs();
// The music again from offsetSeconds into it (a seek, a resume), the clock
// with it; false when none has played since the sound was opened.
bool webSoundPlayFrom(double offsetSeconds);
// The music stops (a pause); the clock is not read until it plays again.
void webSoundPause();
