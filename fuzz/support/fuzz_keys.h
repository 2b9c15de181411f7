// The keyboard of the fuzz targets that drive the application's prompts: the input's
// bytes as local keys, then a closing sequence repeated (the one that ends the prompt
// under test); a prompt still asking after that many more keys is a finding. Byte 0 is
// the Up arrow, since no byte types it; the sysop's own keys (F6-F10, Home, Alt+D) are
// never typed, as they act on the door rather than on the prompt.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console.h"

struct FuzzKeys final : PlatformConsole {
  // Installs itself while it lives (the quiet console comes back after it).
  FuzzKeys(const uint8_t *keys, size_t size, std::string closing, int most_closing_keys);
  ~FuzzKeys() override;

  void Present(const Frame &) override {}
  void PresentSoon(const Frame &) override {}
  bool KeyWaiting() override { return true; }
  int ReadKey() override;
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}

  std::string keys;
  size_t next = 0;
  std::string closing;
  int most_closing_keys;
  int closing_keys = 0;
  int read = 0;  // keys read in all
};
