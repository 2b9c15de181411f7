// The caller's character set when it is UTF-8: the door's code page 437 bytes out as
// UTF-8 (escape sequences and control characters as they are), and the caller's UTF-8
// back to code page 437 ('?' for what it lacks). door/filtered_line.h puts both between
// the door and the back end; the sysop's screen has its own (platform/cp437.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Utf8Encoder {
  void Send(const uint8_t *bytes, size_t size, std::string &out);

 private:
  enum class State { Text, Escape, Sequence } state = State::Text;
};

struct Utf8Decoder {
  // An incomplete character waits for its rest in the next call; bytes that cannot be
  // UTF-8, and characters broken off, are dropped, or with pc_bytes taken as the PC
  // characters they are (a CP437 terminal's keys behind a host that converts only the
  // door's output).
  void Receive(const uint8_t *bytes, size_t size, std::string &out);
  bool pc_bytes = false;

 private:
  void GiveBack(std::string &out);  // the bytes of a character that came to nothing

  uint32_t code_point = 0;
  int missing = 0;  // continuation bytes still to come
  int length = 0;   // of the character being read
  uint8_t begun[4] = {};
  int begun_count = 0;
};
