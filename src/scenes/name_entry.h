#pragma once
// The registration name typed on the screen: at most three characters, taken from the
// system's text input, kept in Shift-JIS. A character Shift-JIS cannot hold is refused
// with the refusal sound and a note; Backspace takes back the last character (a
// double-byte one whole); Enter or a new press of button 1 confirms.
#include <cstdint>
#include <string>
#include <string_view>

class IPlatform;

// What typing `utf8` onto `sjisName` did: the characters taken, those refused because
// Shift-JIS has no such character, and those past the limit of `maxChars` characters
// (a double-byte character counts as one).
struct sTypedText {
  int taken = 0, refused = 0, overLimit = 0;
};
sTypedText AddTypedText(std::string& sjisName, std::string_view utf8, int maxChars);
// Removes the last character of a Shift-JIS text (both bytes of a double-byte one).
void EraseLastSjisChar(std::string& sjisName);

class cNameEntry {
 public:
  // Shows `sjisName` whole and selected (the first character typed replaces it, a
  // Backspace clears it) and switches the system's text input on.
  void Open(IPlatform* platform, const std::string& sjisName);
  // Switches text input off; the name stays as it is.
  void Close();
  bool IsOpen() const { return m_bOpen; }
  // One frame: takes what was typed since the last one. `buttons` are the button bits
  // held in this frame's input word. True once the name is confirmed; the entry is then
  // closed.
  bool Frame(uint16_t buttons);
  const std::string& Name() const { return m_Name; }
  // The note of the last refusal (Shift-JIS), shown for a while; empty when none.
  const std::string& Note() const { return m_Note; }
  // The entry's window with its label, the name and a caret, and the note above it.
  void Draw(int x, int y) const;

 private:
  IPlatform* m_pPlatform = nullptr;
  bool m_bOpen = false;
  bool m_bSelected = false;
  std::string m_Name;
  std::string m_Note;
  int m_nNoteFrames = 0;
  int m_nFrame = 0;
  uint16_t m_nPrevButtons = 0;
  // Button 1 and a typed letter can be the same key (Z is a button and a letter): a
  // press confirms one frame later, unless text came in that frame or the one before.
  bool m_bConfirmPending = false;
  bool m_bTypedLastFrame = false;
};

// The English texts of the ranking screens and the name entry (System.ini's English
// switch); set at start-up.
void SetEnglishTexts(bool on);
bool EnglishTexts();
