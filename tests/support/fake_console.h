// A console for tests: keys are scripted (each may wait for a moment of the fake clock,
// so a key can arrive in the middle of a wait), and the frames the code presents are
// recorded. Installs itself while it lives.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"

struct FakeConsole final : PlatformConsole {
  FakeConsole();
  ~FakeConsole() override;  // puts the real console back

  // Keys that can be read at once.
  void Type(std::initializer_list<int> keys);
  void Type(const std::string &text);
  // A key that becomes readable when Clock().Milliseconds() reaches at_ms.
  void TypeAt(int64_t at_ms, int key);

  void Present(const Frame &frame) override;
  void PresentSoon(const Frame &frame) override;
  void Flush() override;
  bool KeyWaiting() override;
  // A key scripted for a later moment is due then, as a real one would end the wait.
  int32_t KeyDueInMs() override;
  int ReadKey() override;
  // A script that has run out is a keyboard that has gone: line input stops waiting.
  bool KeyboardOpen() override { return !keys.empty(); }
  void Beep() override { ++beeps; }
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }

  struct ScriptedKey {
    int64_t at_ms;
    int key;
  };
  std::deque<ScriptedKey> keys;
  std::vector<Frame> presented;  // every frame shown by Present or Flush, in order
  const Frame *held = nullptr;   // a frame held back by PresentSoon
  int soon_presents = 0;
  int beeps = 0, suspends = 0, resumes = 0;
  int keys_read = 0;
};
