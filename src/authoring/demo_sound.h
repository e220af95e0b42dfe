#pragma once
// The demo's sounds, made by code: short WAV effects and a looping MIDI tune, written
// into the demo project by make-demo; tests use the same makers for their fixtures.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A PCM WAVE image of mono samples at `rate` (16-bit, or 8-bit when `bits` is 8).
std::string MakeWaveBytes(const std::vector<int16_t>& mono, int rate, int bits = 16);

// The demo's effects as (project path, WAV bytes): jump, stomp, coin, clear.
enum eDemoSound { DEMO_SOUND_JUMP, DEMO_SOUND_STOMP, DEMO_SOUND_COIN, DEMO_SOUND_CLEAR, DEMO_SOUND_COUNT };
const char* DemoSoundPath(int sound);
std::string DemoSoundBytes(int sound);

// The demo's tune: a Standard MIDI File of format 1 (a tempo track, melody, bass and
// drums), eight bars that loop.
constexpr const char* kDemoTunePath = "bgm\\demo.mid";
std::string DemoTuneBytes();

// The demo's title music: a short square-wave arpeggio loop as Ogg Vorbis, played as the
// system title music ("bgm\\Title.ogg").
constexpr const char* kDemoTitleMusicPath = "bgm\\Title.ogg";
std::string DemoTitleOggBytes();

// A Standard MIDI File from tracks of raw event bytes (delta times included); each track
// gets its end-of-track event.
std::string MakeMidiBytes(int format, int division, const std::vector<std::string>& tracks);

// An Ogg Vorbis image of stereo samples (libvorbisenc), with extra comments such as
// "LOOPSTART=1000". Empty when encoding fails.
std::string EncodeOggVorbis(const std::vector<int16_t>& stereo, int rate,
                            const std::vector<std::string>& comments = {});
