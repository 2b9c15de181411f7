// A program on the real console alone, for the console's end-to-end test: it shows a
// frame with every code page 437 character and every colour, writes the frame it shows
// to DIR/frame (4000 bytes) and each key code it reads to DIR/keys, and ends on F9. Its
// exit routine leaves DIR/ended, so a test sees that a signal ended it in order.
//   console_probe DIR
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "tests/e2e/frame_file.h"

namespace {

std::string dir;
Frame frame;

void Put(int row, int column, const std::string &text, uint8_t attribute) {
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) <= Frame::Columns; ++i) {
    frame.video[Frame::Offset(row, column + static_cast<int>(i))] = static_cast<uint8_t>(text[i]);
    frame.video[Frame::Offset(row, column + static_cast<int>(i)) + 1] = attribute;
  }
}

void Show() {
  WriteFrameFile(dir + "/frame", frame);
  Console().Present(frame);
}

void Ended() {
  if (FILE *out = fopen((dir + "/ended").c_str(), "w")) fclose(out);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  dir = argv[1];
  atexit(Ended);
  for (int i = 0; i < Frame::Bytes; i += 2) {
    frame.video[i] = ' ';
    frame.video[i + 1] = 0x07;
  }
  Put(1, 1, "Console probe", 0x1F);
  // Every character, 64 to a row, on rows 3-6, each in a colour of its own.
  for (int c = 0; c < 256; ++c) {
    int offset = Frame::Offset(3 + c / 64, 9 + c % 64);
    frame.video[offset] = static_cast<uint8_t>(c);
    frame.video[offset + 1] = static_cast<uint8_t>(c & 0x7F ? c : 0x4E);
  }
  // Every attribute byte on rows 8-11.
  for (int a = 0; a < 256; ++a) {
    int offset = Frame::Offset(8 + a / 64, 9 + a % 64);
    frame.video[offset] = 'A' + a % 26;
    frame.video[offset + 1] = static_cast<uint8_t>(a);
  }
  Put(24, 1, std::string(80, ' '), 0x70);
  Put(25, 1, std::string(80, ' '), 0x70);
  Put(25, 70, "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB", 0x70);  // the last cell is drawn too
  Put(25, 80, "\xFE", 0x70);
  frame.cursor_row = 14;
  frame.cursor_column = 5;
  Show();
  for (int count = 0;; ++count) {
    while (!Console().KeyWaiting()) Clock().WaitForInput(10);
    int key = Console().ReadKey();
    if (FILE *out = fopen((dir + "/keys").c_str(), "a")) {
      fprintf(out, "%d\n", key);
      fclose(out);
    }
    char text[40];
    snprintf(text, sizeof text, "key %-5d count %-4d", key, count + 1);
    Put(14, 1, text, 0x0E);
    frame.cursor_column = 30;
    Show();
    if (key == kKeyF9) return 0;
  }
}
