// The prompts on row 22: what each shows, which keys it takes, what it gives back, and
// that a cancel leaves the caller's value alone.
#include <gtest/gtest.h>

#include "app/prompts.h"
#include "app/state.h"
#include "platform/keys.h"
#include "tests/unit/app/app_fixture.h"

namespace {
// Queues keys on the fake console, calls one prompt and checks three things: the bool it returns,
// the value it hands back and what row 22 shows. True means an answer was given. On a cancel the
// number, choice and yes/no prompts leave the caller's variable as it was, while the text prompts
// empty the buffer. The variables therefore start at values no answer in the test gives, such as
// 99 or -9, so that an unwanted write shows.
class Prompts : public AppTest {};
constexpr int Enter = 13, Backspace = 8;
}  // namespace

// A size of 15 holds 14 characters and the terminating null, so O and P are dropped.
TEST_F(Prompts, StringTakesSizeMinusOneAndCancelsOnEnterAlone) {
  char buffer[15];
  console.Type("ABCDEFGHIJKLMNOP");
  console.Type({Enter});
  EXPECT_TRUE(PromptString("Password", 15, buffer));
  EXPECT_STREQ(buffer, "ABCDEFGHIJKLMN");
  EXPECT_EQ(Row(22, 1, 34), "Enter Password: ABCDEFGHIJKLMN    ");
  EXPECT_EQ(Attr(22, 1), 0x03);
  // "Enter Password: " takes 16 columns, so the typed text begins at 17.
  EXPECT_EQ(Attr(22, 17), 0x0F);  // typed text in white

  console.Type({Enter});
  EXPECT_FALSE(PromptString("Password", 15, buffer));
  EXPECT_STREQ(buffer, "");
}

// Nothing but blanks, controls and keys without a character is no answer either, at the
// line prompt (with or without its echo) and at the masked one.
TEST_F(Prompts, BlanksAndControlsAloneAreNoAnswer) {
  char buffer[15];
  console.Type({' ', 27, ' ', 1, 9, kKeyUp, ' ', Enter});
  EXPECT_FALSE(PromptString("Name", 15, buffer));
  EXPECT_STREQ(buffer, "");
  console.Type({' ', ' ', Enter});
  EXPECT_FALSE(PromptHidden("Password", 15, buffer));
  // One visible character makes it an answer; the blanks around it are kept, and each gets its
  // star.
  console.Type({' ', 'x', ' ', Enter});
  EXPECT_TRUE(PromptHidden("Password", 15, buffer));
  EXPECT_STREQ(buffer, " x ");
  EXPECT_EQ(Row(22, 1, 19), "Enter Password: ***");
  console.Type({' ', ' ', Enter});
  // Both places are filled with blanks, and the dash the template adds does not count as an
  // answer.
  EXPECT_FALSE(PromptMasked("Code", "?-?", buffer));
}

// A typo is no answer (the value stays) and the prompt row says so until a key.
TEST_F(Prompts, NumbersKeepTheLowBitsAndATypoIsNoAnswer) {
  // 70000 keeps its low 16 bits, 70000 - 65536 = 4464. The field takes five characters, so 123456
  // loses its last digit before it is converted.
  struct Case {
    const char *typed;
    bool given;
    int16_t value;
  } cases[] = {{"123", true, 123}, {"70000", true, 4464}, {"-5", true, -5}, {" +42 ", true, 42},     {"abc", false, 99},
               {"5o", false, 99},  {"4 2", false, 99},    {"-", false, 99}, {"123456", true, 12345}, {"", false, 99}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    int16_t value = 99;
    // Only a refused text that is not empty brings up the message, which waits for one more key;
    // an empty line is a plain cancel.
    bool typo = !c.given && c.typed[0] != '\0';
    console.Type(c.typed);
    console.Type({Enter});
    if (typo) console.Type({'z'});
    EXPECT_EQ(PromptInt("Number", value), c.given);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(Row(22, 1, 13), typo ? "Not a number " : "Enter Number:");
    if (typo) {
      EXPECT_EQ(Attr(22, 1), 0x04);
    }
    EXPECT_TRUE(console.keys.empty());
  }
  int32_t kept = 7;
  console.Type("12x");
  console.Type({Enter, 'z'});
  EXPECT_FALSE(PromptLong("Messages", kept));
  EXPECT_EQ(kept, 7);
  int32_t big = 7;
  console.Type("3000000000");
  console.Type({Enter});
  EXPECT_TRUE(PromptLong("Messages", big));
  // The low 32 bits are kept here: 3000000000 becomes -1294967296.
  EXPECT_EQ(big, static_cast<int32_t>(3000000000u));
}

// A leading + means the same as > and - the same as <, so -30 is "at most 30" and not a negative
// level.
TEST_F(Prompts, LevelReadsItsComparison) {
  struct Case {
    const char *typed;
    bool given;
    int16_t level, compare;
  } cases[] = {{"30", true, 30, 0},   {">30", true, 30, 1}, {"+30", true, 30, 1},  {"<30", true, 30, -1},
               {"-30", true, 30, -1}, {">", false, 77, 7},  {">3o", false, 77, 7}, {"", false, 77, 7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    int16_t level = 77, compare = 7;
    console.Type(c.typed);
    console.Type({Enter});
    if (!c.given && c.typed[0] != '\0') console.Type({'z'});  // the key for "Not a number"
    EXPECT_EQ(PromptLevel("Security Level", level, compare), c.given);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(compare, c.compare);
  }
}

TEST_F(Prompts, YesNoIgnoresOtherKeysAndEchoesNothing) {
  uint8_t flag = 5;
  console.Type({'X', 'y'});
  EXPECT_TRUE(PromptYesNo("Delete User", flag));
  EXPECT_EQ(flag, 1);
  // The prompt's 19 columns and 61 blanks fill the row, so an echoed y would show.
  EXPECT_EQ(Row(22), "Delete User (Y/N): " + std::string(61, ' '));
  console.Type({'n'});
  EXPECT_TRUE(PromptYesNo("Delete User", flag));
  EXPECT_EQ(flag, 0);
  flag = 5;
  console.Type({Enter});
  EXPECT_FALSE(PromptYesNo("Delete User", flag));
  EXPECT_EQ(flag, 5);
}

// Keys outside a prompt's choices are passed over until one fits. A protocol is stored as its
// capital letter or digit, except s, which gives 0.
TEST_F(Prompts, ChoicesMapTheirKeys) {
  struct Case {
    const char *what;
    bool (*prompt)(const char *, int16_t &);
    std::initializer_list<int> keys;
    bool given;
    int16_t value;
  } cases[] = {
      {"editor L", PromptEditor, {'q', 'l'}, true, 1},
      {"editor F", PromptEditor, {'F'}, true, 2},
      {"editor N", PromptEditor, {'n'}, true, 0},
      {"expert X", PromptExpertLevel, {'A', 'x'}, true, 1},
      {"expert S", PromptExpertLevel, {'s'}, true, 2},
      {"expert Enter", PromptExpertLevel, {Enter}, false, -9},
      {"protocol s", PromptProtocol, {'s'}, true, 0},
      {"protocol z", PromptProtocol, {0x01, 0x1B, 200, 'z'}, true, 'Z'},
      {"protocol digit", PromptProtocol, {'1'}, true, '1'},
      {"protocol Enter", PromptProtocol, {Enter}, false, -9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int16_t value = -9;
    console.Type(c.keys);
    EXPECT_EQ(c.prompt("Default", value), c.given);
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(console.keys.empty());
  }
  int16_t value = 0;
  console.Type({'n'});
  PromptEditor("Default Editor", value);
  EXPECT_EQ(Row(22, 1, 52), "Default Editor (N=None, L=Line, F=Full Screen):     ");
}

// The dash appears with the third digit, so Backspace turns "555-" into "55" and the 9 makes
// "559-". The x is refused, and 8 and 9 find the template full.
TEST_F(Prompts, MaskedWritesLiteralsAndTakesThemBackWithTheDigitBefore) {
  char buffer[16];
  console.Type("555");
  console.Type({Backspace, '9'});
  console.Type("12x3456789");
  console.Type({Enter});
  EXPECT_TRUE(PromptMasked("Phone Number", "999-999-9999", buffer));
  EXPECT_STREQ(buffer, "559-123-4567");
  EXPECT_EQ(Row(22, 1, 40), "Phone Number ___-___-____: 559-123-4567 ");
  // "Phone Number " puts the template at column 14; its 12 characters and ": " put the typed text
  // at 28.
  EXPECT_EQ(Attr(22, 14), 0x03);  // the template in cyan
  EXPECT_EQ(Attr(22, 28), 0x0F);  // typed text in white
}

TEST_F(Prompts, MaskedBackspaceRemovesTheDashAndTheDigit) {
  char buffer[16];
  console.Type("555");
  console.Type({Backspace});
  // No Enter is typed: the throw leaves the prompt once it waits for more keys, with the row still
  // as it stood in mid-entry.
  clock.on_wait = [](FakeClock &) { throw OutOfKeys{}; };
  EXPECT_THROW(PromptMasked("Phone Number", "999-999-9999", buffer), OutOfKeys);
  EXPECT_EQ(Row(22, 28, 33), "55    ");
  // Two digits from column 28 leave the cursor at 30.
  EXPECT_EQ(Screen().cursor_column, 30);
}

TEST_F(Prompts, MaskedDateRefusesLettersAndExtraDigits) {
  struct Case {
    const char *typed;
    bool given;
    const char *result;
  } cases[] = {{"12", true, "12/"}, {"a1b2c3d4e5f6789", true, "12/34/56"}, {"", false, ""}, {"1\b", false, ""}};
  // A partly filled date is an answer and keeps the slash already written. A digit taken back
  // leaves nothing, which cancels like an empty line.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    // The old text must be gone even after a cancel.
    char buffer[16] = "junk";
    console.Type(c.typed);
    console.Type({Enter});
    EXPECT_EQ(PromptMasked("Birth Date", "99/99/99", buffer), c.given);
    EXPECT_STREQ(buffer, c.result);
  }
}

TEST_F(Prompts, MaskedLettersAndAnyCharacter) {
  char buffer[16];
  console.Type("ab1c?");
  console.Type({Enter});
  // A makes the a a capital, a takes the b as it is, the dash is written by the prompt, 0 takes
  // the digit and ? the c. The typed question mark has no place left.
  EXPECT_TRUE(PromptMasked("Code", "Aa-0?", buffer));
  EXPECT_STREQ(buffer, "Ab-1c");
}
