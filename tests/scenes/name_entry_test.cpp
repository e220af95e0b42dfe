// The registration name typed on the screen: three characters at most, counted as
// characters; what Shift-JIS lacks is refused aloud; Backspace, Enter and button 1.
#include "scenes/name_entry.h"

#include <gtest/gtest.h>

#include "base/text_codec.h"
#include "platform/platform.h"
#include "scenes/mode_flow.h"
#include "scenes/scene_support.h"
#include "test_support.h"

using scene_support::sSoundLog;

TEST(NameEntry, TypedTextKeepsThreeWholeCharacters) {
  struct Case {
    const char* start;
    const char* typed;
    const char* want;  // UTF-8 of the Shift-JIS name
    int taken, refused, over;
  };
  for (const Case& k : {
           Case{"", "abc", "abc", 3, 0, 0},
           Case{"", "abcd", "abc", 3, 0, 1},
           Case{"", "勇者様だ", "勇者様", 3, 0, 1},    // three double-byte characters: six bytes
           Case{"a", "ｱ表", "aｱ表", 2, 0, 0},         // half-width kana is one byte; 表 ends in 0x5C
           Case{"", "a😀b", "ab", 2, 1, 0},           // the emoji is refused, the rest taken
           Case{"ab", "é", "ab", 0, 1, 0},
           Case{"abc", "😀", "abc", 0, 1, 0},          // refused before the limit counts
           Case{"", "\xff", "", 0, 1, 0},             // not UTF-8 at all
       }) {
    std::string name = Utf8ToSjis(k.start);
    const sTypedText r = AddTypedText(name, k.typed, 3);
    EXPECT_EQ(SjisToUtf8(name), k.want) << k.typed;
    EXPECT_EQ(r.taken, k.taken) << k.typed;
    EXPECT_EQ(r.refused, k.refused) << k.typed;
    EXPECT_EQ(r.overLimit, k.over) << k.typed;
  }
}

TEST(NameEntry, BackspaceTakesBackAWholeCharacter) {
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"a表", "a"}, {"表表", "表"}, {"表a", "表"}, {"ab", "a"}, {"", ""}, {"ｱ", ""}}) {
    std::string s = Utf8ToSjis(from);
    EraseLastSjisChar(s);
    EXPECT_EQ(SjisToUtf8(s), to) << from;
  }
}

TEST(NameEntry, TypingRefusingEditingAndConfirming) {
  testing_support::HeadlessEnv env;
  sSoundLog log;
  cHeadlessPlatform& p = env.platform();
  p.StartTextInput();
  p.TypeText("zz");  // typed before the entry opened: not part of the name
  p.StopTextInput();
  cNameEntry e;
  e.Open(&p, "aaa");
  ASSERT_TRUE(p.TextInputActive());
  EXPECT_FALSE(e.Frame(1));  // the button held as it opened does not confirm
  EXPECT_EQ(e.Name(), "aaa");
  // A refused character leaves the selected name as it was and says so.
  p.TypeText("😀");
  EXPECT_FALSE(e.Frame(0));
  EXPECT_EQ(e.Name(), "aaa");
  EXPECT_EQ(log.sounds, std::vector<int>{3});
  EXPECT_FALSE(e.Note().empty());
  // The first character taken replaces the selected name; past three, the refusal sound.
  log.sounds.clear();
  p.TypeText("Vテスト");
  EXPECT_FALSE(e.Frame(0));
  EXPECT_EQ(SjisToUtf8(e.Name()), "Vテス");
  EXPECT_EQ(log.sounds, std::vector<int>{3});
  p.TypeKey(sTextInput::Backspace);
  p.TypeKey(sTextInput::Backspace);
  EXPECT_FALSE(e.Frame(0));
  EXPECT_EQ(e.Name(), "V");
  // Button 1 pressed in a frame that brought text is the letter's key, not a confirmation.
  p.TypeText("z");
  EXPECT_FALSE(e.Frame(1));
  EXPECT_FALSE(e.Frame(0));
  EXPECT_EQ(e.Name(), "Vz");
  // A press of its own confirms, one frame later.
  EXPECT_FALSE(e.Frame(1));
  EXPECT_TRUE(e.Frame(1));
  EXPECT_FALSE(e.IsOpen());
  EXPECT_FALSE(p.TextInputActive());
  EXPECT_EQ(e.Name(), "Vz");
  // Enter confirms at once; Backspace on the selected name clears it first.
  e.Open(&p, "Vz");
  p.TypeKey(sTextInput::Backspace);
  p.TypeText("k");
  p.TypeKey(sTextInput::Enter);
  p.TypeText("q");  // after the Enter: never part of the name
  EXPECT_TRUE(e.Frame(0));
  EXPECT_EQ(e.Name(), "k");
  // Text typed while no entry is open is dropped, also as a timed event.
  p.QueueEvent({PlatformEvent::TextInput, 0, "x"});
  std::vector<PlatformEvent> events;
  p.PumpEvents(events);
  EXPECT_TRUE(p.TakeTextInput().empty());
}
