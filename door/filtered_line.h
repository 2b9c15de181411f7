// The caller's line with the optional filters between the door's bytes and a back end:
// on the way out the character set (code page 437 to UTF-8) then telnet (255 doubled); on
// the way in telnet commands taken out, then UTF-8 back to code page 437. The serial
// driver sees it as any other line (platform/line.h).
#pragma once
#include <string>

#include "door/charset.h"
#include "door/telnet.h"
#include "platform/line.h"

struct FilteredLine final : PlatformLine {
  // The line over inner; telnet's opening requests are queued to go out first.
  FilteredLine(PlatformLine &inner, bool telnet, bool utf8);

  LineOpenResult Open(const char *path) override { return inner_.Open(path); }
  void Close() override;
  bool IsOpen() override { return inner_.IsOpen(); }
  bool SetSpeed(int32_t rate) override { return inner_.SetSpeed(rate); }
  void SetFlowControl(bool cts_rts, bool xon_transmit, bool xon_receive) override {
    inner_.SetFlowControl(cts_rts, xon_transmit, xon_receive);
  }
  // Takes all of data once what it converted before has gone out; 0 until then.
  int Write(const uint8_t *data, size_t size) override;
  int Read(uint8_t *buffer, size_t size) override;
  bool InputWaiting() override;
  bool Carrier() override { return inner_.Carrier(); }
  void SetDTR(bool up) override { inner_.SetDTR(up); }
  void AwaitRoom(int32_t ms) override { inner_.AwaitRoom(ms); }
  LineDeviceKind DeviceKind(const char *path) override { return inner_.DeviceKind(path); }

  const TelnetFilter &Telnet() const { return telnet_; }
  // The character set settled after the line opened (CHARSET=AUTO); with pc_bytes the
  // caller's bytes that cannot be UTF-8 are taken as the PC's (door/charset.h).
  void SetUtf8(bool utf8, bool pc_bytes) {
    use_utf8_ = utf8;
    decoder_.pc_bytes = pc_bytes;
  }

 private:
  bool Drain();   // sends what is queued; false once the line has gone
  bool Decode();  // reads and converts what is waiting; false when nothing came of it

  PlatformLine &inner_;
  bool use_telnet_, use_utf8_;
  TelnetFilter telnet_;
  Utf8Encoder encoder_;
  Utf8Decoder decoder_;
  std::string out_;  // converted, not yet taken by the back end
  std::string in_;   // converted caller's bytes not yet read
  size_t in_start_ = 0;
  std::string decoded_, reply_;  // one read's data and answers, kept to spare an allocation a read
};
