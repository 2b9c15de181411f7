// A recorded caller's line for tests: the bytes the door sent, the bytes the caller will
// send, a carrier switch, the DTR state, and a modem that can drop the carrier some time
// after DTR falls (timed on the installed clock, so use it with a FakeClock).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/line.h"

struct FakeLine final : PlatformLine {
  FakeLine();            // installs itself
  ~FakeLine() override;  // puts the real line back

  LineOpenResult Open(const char *path) override;
  void Close() override;
  bool IsOpen() override { return open; }
  bool SetSpeed(int32_t rate) override;
  void SetFlowControl(bool cts_rts, bool xon_transmit, bool xon_receive) override;
  int Read(uint8_t *buffer, size_t size) override;
  int Write(const uint8_t *data, size_t size) override;
  bool InputWaiting() override;
  bool Carrier() override;
  void SetDTR(bool up) override;
  LineDeviceKind DeviceKind(const char *) override { return device_kind; }

  // Queues bytes from the caller.
  void Deliver(const std::string &bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

  // Set by the test.
  LineDeviceKind device_kind = LineDeviceKind::Terminal;  // whatever the COM device's path
  LineOpenResult open_result = LineOpenResult::Ok;
  bool carrier = true;
  bool output_held = false;           // an XOFF that never got its XON: writes take nothing
  bool drops_carrier_on_dtr = false;  // the modem hangs up when DTR falls ...
  int64_t carrier_drop_ms = 0;        // ... this long after it falls
  int64_t carrier_lost_at = -1;       // the caller hangs up at this clock time; -1 never
  std::string hang_up_command;        // the modem hangs up once it has been sent this

  // The bytes the door has sent, once it has sent what it had gathered (as it does at
  // its next look for input or wait); `sent` alone is what has reached the line so far.
  std::string &Sent();
  const std::string &Sent() const;

  // Recorded.
  bool open = false;
  std::string path;
  std::string sent;
  std::vector<int64_t> sent_at;  // the clock time of each byte sent
  std::deque<uint8_t> incoming;
  bool dtr = true;
  int32_t speed = 0;  // the last rate set; 0 none
  bool cts_rts = false, xon_transmit = false, xon_receive = false;
  std::string dtr_changes;  // '0' / '1' per SetDTR call, in order
  int opens = 0, closes = 0;

 private:
  int64_t dtr_fell_at_ = -1;
};
