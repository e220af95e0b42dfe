/*
 * Edits a ranking name kept in Shift-JIS from the platform's text input: typed text is converted
 * character by character and added up to kRankingNameChars, Backspace erases and Enter confirms.
 * Open starts text input and Close stops it; Frame is called once per frame while open and returns
 * true on the frame the name is confirmed, closing the entry at that point. A name given to Open
 * starts selected, so the first character taken or a Backspace replaces it. A press of button 1
 * also confirms, one frame later, when no text came on that frame or the one before.
 */
#include "scenes/name_entry.h"

#include "base/text_codec.h"
#include "data/ranking.h"
#include "graphics/font.h"
#include "graphics/surface.h"
#include "graphics/system_images.h"
#include "platform/platform.h"
#include "scenes/mode_flow.h"

namespace {
bool g_English = false;
constexpr int kSoundRefused = 3;
constexpr int kNoteFrames = 120;
}  // namespace

void SetEnglishTexts(bool on) { g_English = on; }
bool EnglishTexts() { return g_English; }

// Each code point is refused (no UTF-8 or Shift-JIS form), over the limit, or taken; counting goes
// on past the limit. Example: limit 3, name "AB", typed "CD": 1 taken, 1 over the limit.
sTypedText AddTypedText(std::string& sjisName, std::string_view utf8, int maxChars) {
  sTypedText r;
  size_t pos = 0;
  while (pos < utf8.size()) {
    uint32_t cp = 0;
    std::string bytes;
    if (!NextUtf8CodePoint(utf8, pos, cp) || !AppendSjisChar(cp, bytes)) {
      ++r.refused;
      continue;
    }
    if (static_cast<int>(SjisCharCount(sjisName)) >= maxChars) {
      ++r.overLimit;
      continue;
    }
    sjisName += bytes;
    ++r.taken;
  }
  return r;
}

void EraseLastSjisChar(std::string& sjisName) {
  // Walk from the start: a trail byte can look like a lead byte, so only a walk from
  // the front knows where the last character begins.
  size_t pos = 0, last = 0;
  while (pos < sjisName.size()) {
    last = pos;
    // A lead byte at the very end counts as one character. Example: "A" then a two-byte character:
    // last becomes 1, so the name is cut to "A".
    pos += IsSjisLead(static_cast<unsigned char>(sjisName[pos])) && pos + 1 < sjisName.size() ? 2 : 1;
  }
  sjisName.resize(last);
}

void cNameEntry::Open(IPlatform* platform, const std::string& sjisName) {
  m_pPlatform = platform;
  m_bOpen = true;
  m_Name = sjisName;
  // Only a non-empty name starts selected.
  m_bSelected = !m_Name.empty();
  m_Note.clear();
  m_nNoteFrames = 0;
  m_nFrame = 0;
  // The button that opened the entry does not confirm it.
  m_nPrevButtons = 0xffff;
  m_bConfirmPending = false;
  m_bTypedLastFrame = false;
  if (m_pPlatform) {
    m_pPlatform->StartTextInput();
    m_pPlatform->TakeTextInput();  // nothing typed before the entry opened counts
  }
}

void cNameEntry::Close() {
  if (m_bOpen && m_pPlatform) m_pPlatform->StopTextInput();
  m_bOpen = false;
}

bool cNameEntry::Frame(uint16_t buttons) {
  if (!m_bOpen) return false;
  ++m_nFrame;
  // The note disappears once its countdown reaches 0.
  if (m_nNoteFrames > 0 && --m_nNoteFrames == 0) m_Note.clear();
  // Only the frame on which button 1 goes down counts as a press.
  const bool pressed1 = (buttons & 1) && !(m_nPrevButtons & 1);
  m_nPrevButtons = buttons;
  bool typed = false, confirmed = false;
  if (m_pPlatform) {
    for (const sTextInput& t : m_pPlatform->TakeTextInput()) {
      // Events that follow Enter in the same batch are dropped.
      if (confirmed) break;
      switch (t.kind) {
        case sTextInput::Text: {
          typed = true;
          // A selected name gives way to the first character taken; refused text leaves it.
          std::string name = m_bSelected ? std::string() : m_Name;
          const sTypedText r = AddTypedText(name, t.text, kRankingNameChars);
          if (r.taken > 0) {
            m_Name = name;
            m_bSelected = false;
          }
          // A refused character gets the note as well as the sound; a name already full only gets
          // the sound.
          if (r.refused > 0) {
            PlaySystemSound(kSoundRefused);
            m_Note = Utf8ToSjis(g_English ? "This character cannot be used" : "この文字は登録名に使えません");
            m_nNoteFrames = kNoteFrames;
          } else if (r.overLimit > 0) {
            PlaySystemSound(kSoundRefused);
          }
          break;
        }
        case sTextInput::Backspace:
          if (m_bSelected) m_Name.clear();
          else EraseLastSjisChar(m_Name);
          m_bSelected = false;
          break;
        case sTextInput::Enter:
          confirmed = true;
          break;
      }
    }
  }
  // A button-1 press from the frame before confirms only if no text arrived on this frame or the
  // one before it, so a press that comes with typing does not confirm.
  if (!confirmed && m_bConfirmPending) confirmed = !typed && !m_bTypedLastFrame;
  // A pending press lasts one frame: it either confirms on the next frame or is dropped.
  m_bConfirmPending = !confirmed && pressed1;
  m_bTypedLastFrame = typed;
  if (confirmed) Close();
  return confirmed;
}

void cNameEntry::Draw(int x, int y) const {
  Font* font = GameFont(FONT_16);
  if (!font || !DDIsInitialised()) return;
  DDSURFACEDATA* back = DDGetBackBuffer();
  constexpr int w = 176, h = 72;
  DrawWindowFrame(back, x, y, w, h, &SystemSurface(SI_WINDOW), 0, 0);
  const std::string label = Utf8ToSjis(g_English ? "     Name" : "登録名(3文字まで)");
  DrawString(*font, back, x + 16, y + 12, label);
  // The name in its box; while it is selected it stands on a lit band, as selected text does.
  const int bx = x + 40, by = y + 36;
  // The band is wide enough for six 16-dot characters plus margins.
  DDFillRect(back, bx - 4, by - 2, 6 * 16 + 8, 20, 16);
  const int chars = static_cast<int>(SjisCharCount(m_Name));
  if (m_bSelected && chars > 0) DDFillRect(back, bx, by, chars * 16, 16, 240);
  // Centring is switched off for the name and put back afterwards, since the font is shared.
  const bool centred = font->bCenter;
  font->bCenter = false;
  DrawString(*font, back, bx, by, m_Name);
  font->bCenter = centred;
  // The caret shows only when the name is not selected, lit for 30 frames and off for 30.
  if (!m_bSelected && (m_nFrame / 30) % 2 == 0) {
    const int cx = bx + MeasureString(*font, m_Name).width;
    DDFillRect(back, cx, by, 2, 16, 15);
  }
  if (!m_Note.empty())
    DrawString(*font, back, 320 - static_cast<int>(SjisCharCount(m_Note)) * 8, y - 24, m_Note);
}
