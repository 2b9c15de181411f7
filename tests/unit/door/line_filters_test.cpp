// The caller's line filters: telnet commands out of the caller's bytes (negotiation,
// window size, IAC IAC, CR NUL) with the answers they need, whatever the reads' edges;
// UTF-8 both ways byte for byte; the two stacked in their order on a recorded line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/charset.h"
#include "door/filtered_line.h"
#include "door/telnet.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_line.h"

namespace {

// These are strings rather than char arrays so that + joins them with literals; each two-byte
// prefix is completed by the option byte appended after it.
const std::string kIac = "\xFF";
const std::string kWill = "\xFF\xFB", kWont = "\xFF\xFC", kDo = "\xFF\xFD", kDont = "\xFF\xFE";
// Built by count because the literal "\0" would convert to an empty string, and every kWill +
// kBinary would lose its option byte.
const std::string kBinary(1, '\0');  // option 0
// The explicit length 9 keeps the zero bytes, where a plain literal would stop at the first one.
// The sizes are high byte first: 00 50 is 80 columns, 00 18 is 24 rows.
const std::string kNaws80x24 = std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9);

// The pointer borrows the string's storage, so it is good only while that string lives and is
// unchanged.
const uint8_t *Bytes(const std::string &text) { return reinterpret_cast<const uint8_t *>(text.data()); }

// The filter fed the chunks one read each: the data and the answers it gave.
struct TelnetResult {
  std::string data, reply;
};
// The filter comes by reference because its state must outlive a chunk, and also a call: a command
// begun in one chunk ends in the next, and a later Feed can build on an earlier one. Data and
// replies pile up over the chunks, so the result doesn't show which read produced what.
TelnetResult Feed(TelnetFilter &filter, const std::vector<std::string> &chunks) {
  TelnetResult result;
  for (const std::string &chunk : chunks) filter.Receive(Bytes(chunk), chunk.size(), result.data, result.reply);
  return result;
}

TEST(TelnetFilter, CommandsAreTakenOutOfTheCallersBytes) {
  struct Case {
    const char *what;
    std::vector<std::string> chunks;
    std::string data;
  };
  // Literals are broken after some hex escapes because an escape takes in every hex digit that
  // follows: "\xFFb" would be read as one number, not as 255 and a letter.
  const Case cases[] = {
      {"plain typing", {"abc\r"}, "abc\r"},
      {"IAC IAC is one 255",
       {"a" + kIac + kIac + "b"},
       "a\xFF"
       "b"},
      {"IAC IAC split across reads",
       {"a" + kIac, kIac + "b"},
       "a\xFF"
       "b"},
      {"CR NUL is a bare CR", {std::string("x\r\0y", 4)}, "x\ry"},
      {"CR then NUL in the next read", {"x\r", std::string("\0y", 2)}, "x\ry"},
      {"CR LF keeps its LF for the prompt", {"x\r\n"}, "x\r\n"},
      {"a NUL of its own is data", {std::string("\0", 1)}, std::string("\0", 1)},
      {"window size while typing", {"ab" + kNaws80x24 + "c"}, "abc"},
      {"window size split everywhere",
       {"a\xFF", std::string("\xFA\x1F\x00", 3), std::string("\x50\x00\x18\xFF", 4),
        "\xF0"
        "b"},
       "ab"},
      {"a 255 inside the window size", {std::string("\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0", 10) + "z"}, "z"},
      {"negotiation between keys", {"N" + kWill + "\x18" + kDo + "\x01" + "\r"}, "N\r"},
      {"one-byte commands (NOP, go-ahead)",
       {"a\xFF\xF1"
        "b\xFF\xF9"
        "c"},
       "abc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new filter for each case, so that an unfinished command or a remembered CR can't leak into
    // the next one.
    TelnetFilter filter;
    EXPECT_EQ(Feed(filter, c.chunks).data, c.data);
  }
}

TEST(TelnetFilter, WindowSizeIsKeptFromTheLastReport) {
  TelnetFilter filter;
  Feed(filter, {kNaws80x24});
  EXPECT_EQ(filter.columns, 80);
  EXPECT_EQ(filter.rows, 24);
  // 255 columns, doubled inside the subnegotiation, by 60 rows.
  Feed(filter, {std::string("\xFF\xFA\x1F\x00\xFF\xFF\x00\x3C\xFF\xF0", 10)});
  EXPECT_EQ(filter.columns, 255);
  EXPECT_EQ(filter.rows, 60);
}

TEST(TelnetFilter, AnswersOnlyWhatChangesAnOption) {
  struct Case {
    const char *what;
    bool opened;  // the door's own requests went out first
    std::string in, reply;
  };
  const Case cases[] = {
      {"the client agrees to what we asked: nothing more", true,
       kDo + "\x01" + kDo + "\x03" + kWill + "\x03" + kWill + kBinary + kDo + kBinary + kWill + "\x1F", ""},
      {"the client refuses what we asked: nothing more", true, kDont + "\x01" + kWont + "\x1F", ""},
      {"an unknown option asked of us is refused", true, kDo + "\x18", kWont + "\x18"},
      {"an unknown option offered is refused", true, kWill + "\x18", kDont + "\x18"},
      {"the client asks first: we agree once", false, kDo + "\x03" + kDo + "\x03", kWill + "\x03"},
      {"the client offers the window size first", false, kWill + "\x1F", kDo + "\x1F"},
      {"an option turned off is acknowledged", true, kDo + "\x01" + kDont + "\x01", kWont + "\x01"},
      {"refusing what is already off needs no answer", false, kWont + "\x18" + kDont + "\x18", ""},
      {"a request repeated is refused once", true, kDo + "\x18" + kDo + "\x18" + kDo + "\x18", kWont + "\x18"},
      {"an offer repeated is refused once", true, kWill + "\x18" + kWill + "\x18", kDont + "\x18"},
      {"asked again after the client turned it off: refused again", true, kDo + "\x18" + kDont + "\x18" + kDo + "\x18",
       kWont + "\x18" + kWont + "\x18"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TelnetFilter filter;
    if (c.opened) filter.Opening();
    EXPECT_EQ(Feed(filter, {c.in}).reply, c.reply);
  }
}

TEST(TelnetFilter, OpeningAsksForEchoNoGoAheadBinaryAndTheWindowSize) {
  TelnetFilter filter;
  EXPECT_EQ(filter.Opening(),
            kWill + "\x01" + kWill + "\x03" + kWill + kBinary + kDo + "\x03" + kDo + kBinary + kDo + "\x1F");
}

// Send needs no filter object, as doubling depends on no earlier byte: four bytes in, six out.
TEST(TelnetFilter, SendDoublesEvery255) {
  std::string out;
  TelnetFilter::Send(Bytes("a\xFF\xFF"
                           "b"),
                     4, out);
  EXPECT_EQ(out,
            "a\xFF\xFF\xFF\xFF"
            "b");
}

TEST(Utf8Encoder, PcCharactersBecomeTheirGlyphsAndSequencesStayAsTheyAre) {
  struct Case {
    const char *what;
    std::vector<std::string> chunks;
    std::string out;
  };
  const Case cases[] = {
      {"box and line characters", {"\xC9\xCD\xBB\xB3\xB0\xDB\xFE"}, "╔═╗│░█■"},
      {"accents and fractions", {"caf\x82 \xAB"}, "café ½"},
      {"control characters pass", {"a\r\n\a\b\x0C"}, "a\r\n\a\b\x0C"},
      {"a colour sequence", {"\x1B[1;37;44m\xCD"}, "\x1B[1;37;44m═"},
      {"a sequence split across writes", {"\x1B", "[2", "J\xCD"}, "\x1B[2J═"},
      {"the byte after ESC is not text", {"\x1B\xCD\xCD"}, "\x1B\xCD═"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // One encoder serves all chunks of a case, since it has to remember between writes that it is
    // inside an escape sequence; otherwise the "[2" and "J" of a split one would count as text.
    Utf8Encoder encoder;
    std::string out;
    for (const std::string &chunk : c.chunks) encoder.Send(Bytes(chunk), chunk.size(), out);
    EXPECT_EQ(out, c.out);
  }
}

// Bytes that cannot be UTF-8 are dropped, or taken as the PC's own (pc_out) where a
// CP437 terminal may be typing them.
TEST(Utf8Decoder, TypedCharactersBecomePcBytes) {
  struct Case {
    const char *what;
    std::vector<std::string> chunks;
    std::string out, pc_out;
  };
  const Case cases[] = {
      {"ASCII as it is", {"Kim Lee\r"}, "Kim Lee\r", "Kim Lee\r"},
      {"café ½", {"café ½"}, "caf\x82 \xAB", "caf\x82 \xAB"},
      {"a character split across two reads", {"caf\xC3", "\xA9!"}, "caf\x82!", "caf\x82!"},
      {"three bytes split twice", {"\xE2", "\x95", "\x90"}, "\xCD", "\xCD"},
      {"not in the PC set", {"€ 日"}, "? ?", "? ?"},
      {"four-byte character not in the set", {"\xF0\x9F\x98\x80"}, "?", "?"},
      {"a stray continuation byte (CP437 e diaeresis)",
       {"a\x89"
        "b"},
       "ab",
       "a\x89"
       "b"},
      {"a character broken off by ASCII (CP437 box piece, then a)",
       {"\xC3"
        "a"},
       "a",
       "\xC3"
       "a"},
      {"a character broken off by another lead", {"\xE2\x95\xC3\xA9"}, "\x82", "\xE2\x95\x82"},
      {"bytes that begin nothing",
       {"a\xC0\xAF\xFF\xF8"
        "b"},
       "ab",
       "a\xC0\xAF\xFF\xF8"
       "b"},
      {"an overlong form", {"\xE0\x80\xAF"}, "", "\xE0\x80\xAF"},
      {"a surrogate", {"\xED\xA0\x80"}, "", "\xED\xA0\x80"},
      {"CP437 beta then e acute, a UTF-8 lead and a continuation",
       {"\xE1\x82"
        "x"},
       "x",
       "\xE1\x82"
       "x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (bool pc_bytes : {false, true}) {
      Utf8Decoder decoder;
      decoder.pc_bytes = pc_bytes;
      std::string out;
      for (const std::string &chunk : c.chunks) decoder.Receive(Bytes(chunk), chunk.size(), out);
      EXPECT_EQ(out, pc_bytes ? c.pc_out : c.out) << pc_bytes;
    }
  }
}

// What the door reads through the line, byte by byte as the serial driver does.
std::string ReadAll(PlatformLine &line) {
  std::string got;
  // A Read that yields no byte also ends the loop, so input that turns out to be nothing but
  // telnet commands can't keep it spinning.
  uint8_t byte;
  while (line.InputWaiting() && line.Read(&byte, 1) == 1) got += static_cast<char>(byte);
  return got;
}

TEST(FilteredLine, CharsetThenTelnetOutAndTelnetThenCharsetIn) {
  FakeLine fake;
  fake.Open("caller");
  // The first flag turns telnet on, the second the character set. The fake is declared before the
  // line that works through it, so it is destroyed after it.
  FilteredLine line(fake, true, true);
  std::string opening = fake.sent;  // nothing goes out before the door writes
  EXPECT_EQ(opening, "");
  std::string door =
      "\xC9\xFF"
      "a";
  // The count is of the door's own bytes, not of those sent: these 3 become 6 (three for the
  // corner, two for the no-break space, one for the letter), besides the opening.
  ASSERT_EQ(line.Write(Bytes(door), door.size()), 3);
  TelnetFilter opened;
  // 0xFF is the PC's no-break space: as UTF-8 it holds no 255 for telnet to double.
  EXPECT_EQ(fake.sent, opened.Opening() +
                           "╔\xC2\xA0"
                           "a");

  // A character split by a window-size report, and a doubled 255 that is no character.
  fake.Deliver("caf\xC3" + kNaws80x24 + "\xA9" + kIac + kIac + "\r");
  // Telnet has to come first on the way in: with the report removed, C3 and A9 meet and make é.
  // The doubled 255 becomes a single one, which the decoder then drops as beginning no character.
  EXPECT_EQ(ReadAll(line), "caf\x82\r");
  EXPECT_EQ(line.Telnet().columns, 80);
}

TEST(FilteredLine, TelnetAloneDoublesAndAnswersAheadOfNothingLost) {
  FakeLine fake;
  fake.Open("caller");
  FilteredLine line(fake, true, false);
  fake.Deliver(kDo + "\x18" + "k");
  EXPECT_EQ(ReadAll(line), "k");
  std::string door = "\xFF";
  ASSERT_EQ(line.Write(Bytes(door), 1), 1);
  TelnetFilter opened;
  // The opening stands ahead of the refusal although the caller's request was read before the door
  // wrote anything.
  EXPECT_EQ(fake.sent, opened.Opening() + kWont + "\x18" + "\xFF\xFF");
}

// A client that asks and asks again (each request one the door answers) and reads
// nothing: once the answers waiting pass a few kilobytes, its bytes are left unread, so
// what waits stays bounded; when the line takes output again, reading goes on.
TEST(FilteredLine, ReadingPausesWhileTheAnswersCannotGo) {
  FakeClock clock;
  FakeLine fake;
  fake.Open("caller");
  FilteredLine line(fake, true, false);
  fake.output_held = true;
  std::string asks;
  for (int i = 0; i < 20000; ++i) asks += kDo + "\x18" + kDont + "\x18";
  fake.Deliver(asks + "k");
  for (int look = 0; look < 1000; ++look) EXPECT_FALSE(line.InputWaiting());
  size_t read = asks.size() + 1 - fake.incoming.size();
  EXPECT_LT(read, 2u * 8192 + 256);  // an answer for every two requests' six bytes
  fake.output_held = false;
  EXPECT_EQ(ReadAll(line), "k");
  EXPECT_EQ(fake.incoming.size(), 0u);
}

TEST(FilteredLine, HeldOutputIsKeptUntilTheLineTakesIt) {
  FakeLine fake;
  fake.Open("caller");
  FilteredLine line(fake, false, true);
  fake.output_held = true;
  std::string door = "\xCD";
  EXPECT_EQ(line.Write(Bytes(door), 1), 1);  // taken, converted, waiting
  // A return of 0 means the byte was not taken, so the door must offer it again.
  EXPECT_EQ(line.Write(Bytes(door), 1), 0);  // nothing more until it has gone
  fake.output_held = false;
  EXPECT_EQ(line.Write(Bytes(door), 1), 1);
  // Two characters, not three: the waiting one went out first, then the one just written, and the
  // refused write left no trace.
  EXPECT_EQ(fake.sent, "══");
}

}  // namespace
