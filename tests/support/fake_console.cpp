// The scripted console (see fake_console.h).
#include "fake_console.h"

#include "platform/clock.h"

FakeConsole::FakeConsole() { SetConsole(this); }

FakeConsole::~FakeConsole() { SetConsole(nullptr); }

void FakeConsole::Type(std::initializer_list<int> codes) {
  for (int key : codes) keys.push_back({0, key});
}

void FakeConsole::Type(const std::string &text) {
  for (unsigned char c : text) keys.push_back({0, c});
}

// Keys stay in queued order, not sorted by time: one due at 100 behind one due at 500 cannot be
// read before 500.
void FakeConsole::TypeAt(int64_t at_ms, int key) { keys.push_back({at_ms, key}); }

void FakeConsole::Present(const Frame &frame) {
  // Cleared so a later Flush does not record a superseded frame.
  held = nullptr;
  presented.push_back(frame);
}

void FakeConsole::PresentSoon(const Frame &frame) {
  ++soon_presents;
  // Only the address is kept, so the frame must outlive the hold, and Flush records its contents
  // as they are then.
  held = &frame;
}

void FakeConsole::Flush() {
  if (held) Present(*held);
}

int32_t FakeConsole::KeyDueInMs() {
  if (keys.empty()) return -1;
  int64_t left = keys.front().at_ms - Clock().Milliseconds();
  // A key already due also gives -1; KeyWaiting reports that one.
  return left > 0 ? static_cast<int32_t>(left) : -1;
}

bool FakeConsole::KeyWaiting() { return !keys.empty() && keys.front().at_ms <= Clock().Milliseconds(); }

int FakeConsole::ReadKey() {
  if (!KeyWaiting()) return 0;
  int key = keys.front().key;
  keys.pop_front();
  ++keys_read;
  return key;
}
