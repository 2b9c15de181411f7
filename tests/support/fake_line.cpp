// The recorded caller's line (see fake_line.h).
#include "fake_line.h"

#include "door/serial.h"
#include "platform/clock.h"

FakeLine::FakeLine() { SetLine(this); }

FakeLine::~FakeLine() { SetLine(nullptr); }

std::string &FakeLine::Sent() {
  // Gathered output is pushed through Write first, so reading this can itself add bytes and time
  // stamps.
  SendCallerOutput();
  return sent;
}

const std::string &FakeLine::Sent() const {
  SendCallerOutput();
  return sent;
}

LineOpenResult FakeLine::Open(const char *device) {
  path = device;
  // A refused open still records the path, but leaves the line closed and uncounted.
  if (open_result != LineOpenResult::Ok) return open_result;
  open = true;
  ++opens;
  return LineOpenResult::Ok;
}

void FakeLine::Close() {
  if (!open) return;
  open = false;
  ++closes;
}

bool FakeLine::SetSpeed(int32_t rate) {
  if (!open) return false;
  speed = rate;
  return true;
}

void FakeLine::SetFlowControl(bool cts, bool xon_tx, bool xon_rx) {
  cts_rts = cts;
  xon_transmit = xon_tx;
  xon_receive = xon_rx;
}

int FakeLine::Read(uint8_t *buffer, size_t size) {
  // -1 means a closed line; an open line with nothing queued gives 0.
  if (!open) return -1;
  size_t n = 0;
  while (n < size && !incoming.empty()) {
    buffer[n++] = incoming.front();
    incoming.pop_front();
  }
  return static_cast<int>(n);
}

int FakeLine::Write(const uint8_t *data, size_t size) {
  // Asking Carrier() here also applies a timed hang-up that has come due.
  if (!open || !Carrier()) return -1;
  if (output_held) return 0;
  sent.append(reinterpret_cast<const char *>(data), size);
  // One stamp per byte keeps sent_at in step with sent.
  sent_at.insert(sent_at.end(), size, Clock().Milliseconds());
  // The tail of everything sent is compared, so a command split over several writes still matches,
  // but only if a write ends exactly with it. That write still succeeds; the next one fails.
  if (!hang_up_command.empty() && sent.size() >= hang_up_command.size() &&
      sent.compare(sent.size() - hang_up_command.size(), hang_up_command.size(), hang_up_command) == 0) {
    carrier = false;
  }
  return static_cast<int>(size);
}

bool FakeLine::InputWaiting() { return open && !incoming.empty(); }

bool FakeLine::Carrier() {
  // The loss is stored, so carrier stays down until the test sets it again.
  if (carrier_lost_at >= 0 && Clock().Milliseconds() >= carrier_lost_at) carrier = false;
  // With DTR falling at 1000 and carrier_drop_ms 500, the carrier is gone from 1500 on.
  if (carrier && drops_carrier_on_dtr && dtr_fell_at_ >= 0 &&
      Clock().Milliseconds() - dtr_fell_at_ >= carrier_drop_ms) {
    carrier = false;
  }
  return carrier;
}

void FakeLine::SetDTR(bool up) {
  dtr_changes += up ? '1' : '0';
  // Only a real fall starts the timing; repeated low calls do not restart it.
  if (!up && dtr) dtr_fell_at_ = Clock().Milliseconds();
  // Raising DTR cancels a drop that Carrier() has not yet noticed.
  if (up) dtr_fell_at_ = -1;
  dtr = up;
}
