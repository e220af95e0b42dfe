/*
 * Drives FluidSynth as a bare renderer: one synth, one core, no driver. cMidiSynth owns the
 * settings, the synth and one loaded soundfont. Prepare pins the presets a song will need, and
 * Event, AllNotesOff, Reset and Render act on the synth. cMidiSource pairs a shared cMidiSynth
 * with a cMidiSequencer and acts as the sequencer's output. The sequencer's events go to the
 * synth, and each run renders into the caller's block through m_pOut. The synth is reset on a
 * source's first render and on Silence.
 */
#include "sound/midi_synth.h"

#include <fluidsynth.h>

#include <set>
#include <utility>

#include "base/report.h"

namespace {
void QuietLog(int level, const char* message, void*) {
  if (level <= FLUID_ERR) WriteReport("FluidSynth: %s", message);
}
void InstallLog() {
  // The static initialiser installs the handler once per process for every level. QuietLog then
  // reports only panics and errors.
  static bool done = [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, QuietLog, nullptr);
    return true;
  }();
  (void)done;
}
}  // namespace

cMidiSynth::cMidiSynth(const std::string& soundFont) {
  InstallLog();
  m_pSettings = new_fluid_settings();
  if (!m_pSettings) return;
  fluid_settings_setnum(m_pSettings, "synth.sample-rate", 44100.0);
  fluid_settings_setint(m_pSettings, "synth.cpu-cores", 1);
  // Only the instruments a song uses are read, and they are read when the song is
  // prepared, on the game thread.
  fluid_settings_setint(m_pSettings, "synth.dynamic-sample-loading", 1);
  m_pSynth = new_fluid_synth(m_pSettings);
  if (!m_pSynth) return;
  // The final 1 asks FluidSynth to reset the presets after loading. A negative id means the font
  // failed, and Ok() stays false.
  m_nFont = fluid_synth_sfload(m_pSynth, soundFont.c_str(), 1);
  if (m_nFont < 0) WriteReport("MIDI: the soundfont %s cannot be opened", soundFont.c_str());
}

cMidiSynth::~cMidiSynth() {
  if (m_pSynth) delete_fluid_synth(m_pSynth);
  if (m_pSettings) delete_fluid_settings(m_pSettings);
}

void cMidiSynth::Prepare(const sMidiSong& song) {
  if (!Ok()) return;
  // Bank select (MSB, LSB) and program per channel, as the song will set them.
  std::set<std::pair<int, int>> wanted;
  int bank[16] = {}, prog[16] = {};
  // Each channel's starting preset is pinned: bank 128 program 0 on channel index 9 (the
  // percussion channel), and bank 0 program 0 elsewhere.
  for (int ch = 0; ch < 16; ++ch) wanted.insert({ch == 9 ? 128 : 0, 0});
  for (const sMidiEvent& e : song.events) {
    if (e.status >= 0xF0) continue;
    const int ch = e.status & 0x0F;
    // The bank is kept as MSB × 128 + LSB: controller 0 sets the MSB and controller 32 the LSB.
    // Example: MSB 1 then LSB 5 gives 133. Only the MSB chooses the pinned bank.
    if ((e.status & 0xF0) == 0xB0 && e.data1 == 0) bank[ch] = e.data2 * 128 + (bank[ch] % 128);
    if ((e.status & 0xF0) == 0xB0 && e.data1 == 32) bank[ch] = (bank[ch] / 128) * 128 + e.data2;
    if ((e.status & 0xF0) == 0xC0) {
      prog[ch] = e.data1;
      const int b = ch == 9 ? 128 : bank[ch] / 128;
      wanted.insert({b, prog[ch]});
      // Besides the exact preset, program 0 of the same bank and the same program in bank 0 are
      // pinned too.
      wanted.insert({b, 0});
      wanted.insert({0, prog[ch]});
    }
  }
  for (const auto& [b, p] : wanted) fluid_synth_pin_preset(m_pSynth, m_nFont, b, p);
}

void cMidiSynth::Event(const sMidiSong& song, const sMidiEvent& e) {
  if (!m_pSynth) return;
  const int ch = e.status & 0x0F;
  switch (e.status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(m_pSynth, ch, e.data1);
      return;
    case 0x90:
      if (e.data2 == 0) fluid_synth_noteoff(m_pSynth, ch, e.data1);
      else fluid_synth_noteon(m_pSynth, ch, e.data1, e.data2);
      return;
    case 0xA0:
      fluid_synth_key_pressure(m_pSynth, ch, e.data1, e.data2);
      return;
    case 0xB0:
      fluid_synth_cc(m_pSynth, ch, e.data1, e.data2);
      return;
    case 0xC0:
      fluid_synth_program_change(m_pSynth, ch, e.data1);
      return;
    case 0xD0:
      fluid_synth_channel_pressure(m_pSynth, ch, e.data1);
      return;
    case 0xE0:
      // The 14-bit bend is LSB in data1 and MSB in data2. Example: data1 0 and data2 64 give 8192,
      // the centre.
      fluid_synth_pitch_bend(m_pSynth, ch, e.data1 | (e.data2 << 7));
      return;
    default:
      break;
  }
  if ((e.status == 0xF0 || e.status == 0xF7) && e.length > 0) {
    const char* p = reinterpret_cast<const char*>(song.payload.data()) + e.offset;
    int len = static_cast<int>(e.length);
    // The payload excludes the leading 0xF0, and a trailing 0xF7 is dropped here.
    // fluid_synth_sysex takes the message without either framing byte.
    if (static_cast<uint8_t>(p[len - 1]) == 0xF7) --len;
    if (len > 0) fluid_synth_sysex(m_pSynth, p, len, nullptr, nullptr, nullptr, 0);
  }
}

void cMidiSynth::AllNotesOff() {
  if (!m_pSynth) return;
  for (int ch = 0; ch < 16; ++ch) {
    fluid_synth_all_notes_off(m_pSynth, ch);
    fluid_synth_cc(m_pSynth, ch, 64, 0);  // the damper would hold them
  }
}

void cMidiSynth::Reset() {
  if (!m_pSynth) return;
  for (int ch = 0; ch < 16; ++ch) fluid_synth_all_sounds_off(m_pSynth, ch);
  // All sounds off cuts voices without their release; the system reset then restores controllers
  // and programs.
  fluid_synth_system_reset(m_pSynth);
}

void cMidiSynth::Render(int16_t* out, int frames) {
  if (!m_pSynth || frames <= 0) {
    // With no synth the block is filled with silence; frames of 0 or less write nothing.
    for (int i = 0; i < frames * 2; ++i) out[i] = 0;
    return;
  }
  // The float buffers only grow and are reused from block to block.
  if (m_Left.size() < static_cast<size_t>(frames)) {
    m_Left.resize(static_cast<size_t>(frames));
    m_Right.resize(static_cast<size_t>(frames));
  }
  // Offset 0 and stride 1 fill the two separate channel buffers, which are then interleaved below.
  fluid_synth_write_float(m_pSynth, frames, m_Left.data(), 0, 1, m_Right.data(), 0, 1);
  for (int i = 0; i < frames; ++i) {
    out[2 * i] = FloatToSample(m_Left[static_cast<size_t>(i)]);
    out[2 * i + 1] = FloatToSample(m_Right[static_cast<size_t>(i)]);
  }
}

cMidiSource::cMidiSource(std::shared_ptr<cMidiSynth> synth, std::shared_ptr<const sMidiSong> song, bool loop) :
    m_pSynth(std::move(synth)), m_Seq(std::move(song), loop) {}

void cMidiSource::Render(int16_t* out, int frames) {
  if (!m_bStarted) {
    // The synthesizer may still hold the previous song's notes and settings.
    m_pSynth->Reset();
    m_bStarted = true;
  }
  // m_pOut is valid only while Play runs, because Run writes through it.
  m_pOut = out;
  m_Seq.Play(*this, frames);
  m_pOut = nullptr;
}

void cMidiSource::Run(int frames) {
  // Each run advances the pointer two samples a frame, so the runs between events fill the block
  // in order.
  m_pSynth->Render(m_pOut, frames);
  m_pOut += static_cast<ptrdiff_t>(frames) * 2;
}

void cMidiSource::Silence() { m_pSynth->Reset(); }
