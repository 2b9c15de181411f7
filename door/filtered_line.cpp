// The filtered caller's line (see filtered_line.h). Telnet's answers go out unconverted:
// they are protocol, not text. What waits to go out is bounded: while the line holds
// more than kMostWaiting bytes of it, the caller's bytes are not read (they wait in the
// kernel), so a client that sends requests and never reads the answers cannot grow it.
#include "door/filtered_line.h"

#include <cstring>
#include <utility>

#include "platform/clock.h"

namespace {
constexpr size_t kMostWaiting = 8192;
// A look for input while reading is paused: the unread bytes keep the idle wait's poll
// awake, so each look gives the processor back for this long instead of spinning.
constexpr int32_t kPausedLookMs = 10;
}  // namespace

FilteredLine::FilteredLine(PlatformLine &inner, bool telnet, bool utf8)
    : inner_(inner), use_telnet_(telnet), use_utf8_(utf8) {
  if (use_telnet_) out_ = telnet_.Opening();
}

void FilteredLine::Close() {
  Drain();
  inner_.Close();
}

bool FilteredLine::Drain() {
  while (!out_.empty()) {
    int n = inner_.Write(reinterpret_cast<const uint8_t *>(out_.data()), out_.size());
    if (n < 0) return false;
    if (n == 0) return true;
    out_.erase(0, static_cast<size_t>(n));
  }
  return true;
}

int FilteredLine::Write(const uint8_t *data, size_t size) {
  if (!Drain()) return -1;
  if (!out_.empty()) return 0;
  std::string text;
  if (use_utf8_) {
    encoder_.Send(data, size, text);
  } else {
    text.assign(reinterpret_cast<const char *>(data), size);
  }
  if (use_telnet_) {
    TelnetFilter::Send(reinterpret_cast<const uint8_t *>(text.data()), text.size(), out_);
  } else {
    out_ = std::move(text);
  }
  if (!Drain()) return -1;
  return static_cast<int>(size);
}

bool FilteredLine::Decode() {
  if (out_.size() >= kMostWaiting && (!Drain() || out_.size() >= kMostWaiting)) {
    Clock().DelayMs(kPausedLookMs);
    return false;
  }
  uint8_t raw[256];
  int n = inner_.Read(raw, sizeof raw);
  if (n <= 0) return false;
  std::string &data = decoded_, &reply = reply_;
  data.clear();
  reply.clear();
  if (use_telnet_) {
    telnet_.Receive(raw, static_cast<size_t>(n), data, reply);
  } else {
    data.assign(reinterpret_cast<const char *>(raw), static_cast<size_t>(n));
  }
  if (!reply.empty()) {
    out_ += reply;  // after the door's output still waiting, never inside a command of it
    Drain();
  }
  if (in_start_ == in_.size()) {
    in_.clear();
    in_start_ = 0;
  }
  if (use_utf8_) {
    decoder_.Receive(reinterpret_cast<const uint8_t *>(data.data()), data.size(), in_);
  } else {
    in_ += data;
  }
  return true;
}

bool FilteredLine::InputWaiting() {
  // A read may bring only telnet commands or part of a character: read on while the
  // back end has more.
  while (in_start_ == in_.size()) {
    if (!inner_.InputWaiting() || !Decode()) return false;
  }
  return true;
}

int FilteredLine::Read(uint8_t *buffer, size_t size) {
  if (!InputWaiting()) return inner_.Carrier() ? 0 : -1;
  size_t n = in_.size() - in_start_;
  if (n > size) n = size;
  memcpy(buffer, in_.data() + in_start_, n);
  in_start_ += n;
  return static_cast<int>(n);
}
