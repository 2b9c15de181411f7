// The serial operations on the direct UART back end against the software UART, with the
// caller on the other end of a Unix-domain socket and time on the fake clock: register
// set-up and restore, divisors and line control, the ring (1023 unread, wrap, full),
// XOFF/XON, the tick budget, carrier and DTR.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/globals.h"
#include "door/serial.h"
#include "door/uart8250.h"
#include "platform/uart_model.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_console.h"

namespace {

// The caller logged on now, with the sysop's console scripted, as in the FOSSIL tests.
struct SerialUart : ::testing::Test {
  FakeClock clock;
  FakeConsole console;
  std::string dir;
  // Index 0 stays unused so that a port number is its own index.
  int listener[5] = {-1, -1, -1, -1, -1};
  // -1 means no connection. A test that closes the caller sets it back to -1, or TearDown would
  // close a descriptor number that may by then belong to something else.
  int caller = -1;
  UartModelMachine &model = PlatformUartModel();

  void SetUp() override {
    ResetDoorGlobals();
    PlatformDateTime now = clock.Now();
    timeonh = now.hour;
    timeonm = now.minute;
    timeons = now.second;
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/fw-uart-XXXXXX";
    dir = mkdtemp(name);
    for (int port = 1; port <= 4; ++port) {
      std::string path = dir + "/com" + std::to_string(port);
      listener[port] = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      ASSERT_EQ(bind(listener[port], reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
      ASSERT_EQ(listen(listener[port], 1), 0);
      // The socket takes the place of the serial device: opening the port connects to it. It must
      // therefore be listening before any test opens a port.
      SetCommDevice(port, path.c_str());
    }
    TDBaudRate = 38400;
    Uart8250.caller_xoff = 0;  // only the handler clears it, and a test may end with the caller's XOFF
  }
  void TearDown() override {
    TDCommClose();
    if (caller >= 0) close(caller);
    for (int port = 1; port <= 4; ++port) close(listener[port]);
    std::system(("rm -rf " + dir).c_str());
    for (int port = 1; port <= 4; ++port) SetCommDevice(port, ("/dev/ttyS" + std::to_string(port - 1)).c_str());
    ResetDoorGlobals();
  }

  void Open(int16_t port) {
    TDSerialPort = port;
    // A socket is no terminal, so detection answers 0 and the open goes to the UART back end.
    ASSERT_EQ(TDDetectFOSSIL(), 0);
    TDCommOpen(port);
    ASSERT_EQ(CallerPortOpen, 1);
    // The open has already connected and the listener has queued the connection, so accept returns
    // without another thread to serve it.
    caller = accept(listener[port], nullptr, nullptr);
    ASSERT_GE(caller, 0);
    // Without this, Received() would block once it had read everything, and the flooding test
    // would block on a full socket.
    fcntl(caller, F_SETFL, O_NONBLOCK);
  }
  // The lookup goes by the base address that opening a port sets, so this is for use after Open.
  UartModel &Uart() { return *model.Uart(Uart8250.base); }
  void Send(const std::string &bytes) {
    ASSERT_EQ(write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Received() {
    std::string all;
    char buffer[4096];
    ssize_t n;
    while ((n = read(caller, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
    return all;
  }
  // Lets the hardware run until the caller's bytes are all in (or dropped by) the ring.
  void Settle() {
    // Two thousand rounds are well above the 1023 bytes of the largest batch a test settles.
    for (int i = 0; i < 2000; ++i) model.Service();
  }
  std::string ReadRing() {
    std::string all;
    // On this back end an empty ring reads as -1, not as the 0 of the FOSSIL one. The result stays
    // an int until after the test, so a byte 0xFF counts as 255 and does not end the loop.
    for (int c; (c = TDCommGetch()) >= 0;) all += static_cast<char>(c);
    return all;
  }
};

// The clock's wait hooks capture nothing and reach the running fixture through this pointer, so a
// test sets it before installing one.
SerialUart *current = nullptr;

}  // namespace

TEST_F(SerialUart, OpenSetsUpUartAndControllerAndCloseRestoresThem) {
  struct {
    int16_t port, nonstandard_irq;
    // IRQ 0 to 7 use vectors from 0x08 and the controller at 0x20, IRQ 8 to 15 vectors from 0x70
    // and the one at 0xA0. The mask is the bit within that controller: IRQ 10 gives 0x72 and 1 <<
    // 2 = 0x04. Without a nonstandard IRQ, ports 1 and 3 use IRQ 4, ports 2 and 4 IRQ 3.
    uint16_t base, vector, pic_address, pic_mask;
    int16_t atirq;
  } table[] = {
      {1, 0, 0x3F8, 0x0C, 0x20, 0x10, 0},  {2, 0, 0x2F8, 0x0B, 0x20, 0x08, 0}, {3, 0, 0x3E8, 0x0C, 0x20, 0x10, 0},
      {4, 0, 0x2E8, 0x0B, 0x20, 0x08, 0},  {1, 5, 0x3F8, 0x0D, 0x20, 0x20, 0}, {2, 10, 0x2F8, 0x72, 0xA0, 0x04, 1},
      {4, 15, 0x2E8, 0x77, 0xA0, 0x80, 1}, {3, 8, 0x3E8, 0x70, 0xA0, 0x01, 1},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.port * 100 + row.nonstandard_irq);
    // The vector and mask are noted before the open replaces them, to be compared again after the
    // close.
    PortHandler previous = model.vectors[row.vector];
    uint8_t mask_before = model.pic_mask[row.atirq];
    TDNonStandardIRQ = row.nonstandard_irq;
    Open(row.port);
    EXPECT_EQ(Uart8250.base, row.base);
    EXPECT_EQ(Uart8250.vector, row.vector);
    EXPECT_EQ(Uart8250.pic_address, row.pic_address);
    EXPECT_EQ(Uart8250.pic_mask, row.pic_mask);
    EXPECT_EQ(Uart8250.second_pic, row.atirq);
    EXPECT_EQ(model.vectors[row.vector], &handler);
    // The bits are DTR (1), RTS (2) and OUT2 (8); on a PC, OUT2 lets the UART's interrupt through
    // to the controller.
    EXPECT_EQ(Uart().mcr & 0x0B, 0x0B);
    EXPECT_EQ(Uart().ier, 0x01);
    EXPECT_EQ(Uart().fcr, 0xC1);
    // The open clears its own mask bit and must leave those of the other IRQs as they were.
    EXPECT_EQ(model.pic_mask[row.atirq], mask_before & ~row.pic_mask);
    TDCommSetPort(38400, 8, 0, 1);
    EXPECT_EQ(Uart().Divisor(), 3);
    EXPECT_EQ(Uart().lcr, 0x03);

    // The interrupt reaches the handler on this IRQ, and each one is acknowledged.
    Send("h");
    // Nothing has serviced the model since the byte was sent, so the look for input has to let the
    // hardware run by itself.
    EXPECT_EQ(TDCommKeyPressed(), 1);
    Send("i");
    model.Service();
    EXPECT_EQ(ReadRing(), "hi");
    EXPECT_FALSE(model.in_service[0] || model.in_service[1]);

    TDCommClose();
    EXPECT_EQ(model.vectors[row.vector], previous);
    EXPECT_EQ(model.pic_mask[row.atirq], mask_before);
    EXPECT_EQ(Uart().ier, 0x00);
    EXPECT_EQ(Uart().fcr, 0x00);
    EXPECT_EQ(Uart().mcr & 0x0B, 0x01) << "OUT2 and RTS off, DTR left up";
    close(caller);
    caller = -1;
  }
}

TEST_F(SerialUart, DivisorsLineControlAndFifoValues) {
  Open(1);
  struct {
    int32_t rate;
    // The divisor is 115200 / rate with the fraction dropped: 33600 gives 3.43 and so 3, the same
    // as 38400.
    uint16_t divisor;
  } rates[] = {{2400, 48}, {9600, 12}, {38400, 3}, {33600, 3}, {57600, 2}, {300, 384}, {115200, 1}};
  for (const auto &row : rates) {
    TDCommSetBaudRate(row.rate);
    EXPECT_EQ(Uart().Divisor(), row.divisor) << row.rate;
    EXPECT_EQ(Uart().lcr & 0x80, 0) << "the divisor latch is closed again";
  }
  TDCommSetBaudRate(0);
  // Rate 0 must not reach the division; the 1 is still the divisor of the last row, 115200.
  EXPECT_EQ(Uart().Divisor(), 1);

  struct {
    int16_t bits, parity, stop;
    // Data bits less 5 sit in the low two bits, a second stop bit adds 0x04, parity 1 (even) adds
    // 0x18 and parity 2 (odd) 0x08. So 7, 1, 1 gives 0x02 + 0x18 = 0x1A.
    int lcr;  // -1: no write
  } formats[] = {{8, 0, 1, 0x03}, {7, 1, 1, 0x1A}, {7, 2, 2, 0x0E}, {5, 0, 1, 0x00}, {6, 1, 2, 0x1D},
                 {9, 0, 1, -1},   {8, 3, 1, -1},   {4, 0, 1, -1},   {8, 0, 3, -1},   {8, -1, 1, -1}};
  for (const auto &row : formats) {
    // No accepted row yields 0x55, so finding it unchanged shows that a bad format wrote nothing
    // at all.
    Uart().lcr = 0x55;
    TDCommSetDataFormat(row.bits, row.parity, row.stop);
    EXPECT_EQ(Uart().lcr, row.lcr < 0 ? 0x55 : row.lcr) << row.bits << row.parity << row.stop;
  }
  Uart().lcr = 0x03;

  struct {
    int16_t level;
    // Bit 0 turns the FIFO on and the top two bits choose its trigger level, 14 being 0xC0. A
    // level the chip does not have turns the FIFO off.
    uint8_t fcr;
  } fifos[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}, {2, 0x00}, {0, 0x00}, {16, 0x00}};
  for (const auto &row : fifos) {
    TDCommSetFIFO(row.level);
    EXPECT_EQ(Uart().fcr, row.fcr) << row.level;
  }
}

TEST_F(SerialUart, RingHolds1023UnreadBytesInOrderAndWraps) {
  Open(1);
  std::string bytes;
  for (int i = 0; bytes.size() < 1023; ++i) {
    // The handler takes XON and XOFF out of the stream, so the pattern skips them, and the loop
    // counts the bytes kept, not the values tried.
    if (i % 256 != 0x11 && i % 256 != 0x13) bytes += static_cast<char>(i % 256);  // not XON/XOFF
  }
  Send(bytes);
  Settle();
  EXPECT_EQ(Uart8250.ring_tail, 0);
  // Head equal to tail means empty, so of 1024 places one stays free and 1023 bytes are the most
  // it can hold.
  EXPECT_EQ(Uart8250.ring_head, 1023) << "one behind the tail";
  EXPECT_EQ(ReadRing(), bytes);
  EXPECT_EQ(Uart8250.ring_tail, Uart8250.ring_head);
  EXPECT_EQ(TDCommKeyPressed(), 0);
  EXPECT_EQ(TDCommGetch(), -1);

  Send("wrap");
  Settle();
  // Four bytes on from 1023 is 1027, which wraps at 1024 to 3.
  EXPECT_EQ(Uart8250.ring_head, 3);
  EXPECT_EQ(ReadRing(), "wrap");
}

TEST_F(SerialUart, AFullRingKeepsWhatItHasAndDropsTheRest) {
  Open(1);
  std::string first(1023, 'a'), more(500, 'b');
  Send(first);
  Settle();
  Send(more);
  Settle();
  // A filling ring sends the caller no XOFF; the surplus is simply dropped.
  EXPECT_EQ(Received(), "");
  EXPECT_EQ(ReadRing(), first);
  Send("after");
  Settle();
  EXPECT_EQ(ReadRing(), "after") << "the ring is consistent once there is room again";
}

TEST_F(SerialUart, AFloodingCallerLosesNothingWhileTheDoorKeepsReading) {
  Open(1);
  std::string flood;
  // The characters run from '0' to 'Z', clear of XON and XOFF. The period 43 shares no factor with
  // 1024, so losing a whole ring of bytes would still show.
  for (int i = 0; i < 200000; ++i) flood += static_cast<char>('0' + i % 43);
  size_t sent = 0;
  std::string got;
  while (got.size() < flood.size()) {
    if (sent < flood.size()) {
      ssize_t n = write(caller, flood.data() + sent, flood.size() - sent);
      // On a full socket write returns -1; the same bytes are offered again after the door has
      // read some.
      if (n > 0) sent += static_cast<size_t>(n);
    }
    while (TDCommKeyPressed()) got += static_cast<char>(TDCommGetch());
  }
  EXPECT_EQ(got, flood);
}

TEST_F(SerialUart, XoffHoldsTransmissionUntilXonOrAnotherByte) {
  Open(1);
  current = this;
  struct {
    const char *release;  // what the caller sends after 3 s
    std::string input;    // what then reaches the input
  } table[] = {{"\x11", ""}, {"z", "z"}};
  for (const auto &row : table) {
    Send("\x13");
    EXPECT_EQ(TDCommKeyPressed(), 0) << "XOFF is not input";
    EXPECT_EQ(Uart8250.caller_xoff, 1);
    // These are static because a lambda without captures can still use static locals; the loop
    // sets them anew for each row.
    static const char *release;
    static int64_t release_at;
    release = row.release;
    release_at = clock.Milliseconds() + 3000;
    clock.on_wait = [](FakeClock &c) {
      if (release && c.Milliseconds() >= release_at) {
        current->Send(release);
        // Clearing the pointer makes the release go out once, though the hook runs at later waits
        // too.
        release = nullptr;
      }
    };
    int64_t start = clock.Milliseconds();
    TDCommPutch('A');
    SendCallerOutput();
    clock.on_wait = nullptr;
    EXPECT_GE(clock.Milliseconds() - start, 3000);
    EXPECT_LE(clock.Milliseconds() - start, 3100);
    EXPECT_EQ(Uart8250.caller_xoff, 0);
    EXPECT_EQ(Received(), "A");
    // XON is swallowed, while 'z' both releases the output and remains as input.
    EXPECT_EQ(ReadRing(), row.input);
  }
}

TEST_F(SerialUart, AnXoffNeverReleasedEndsWhenTheCarrierDrops) {
  Open(1);
  current = this;
  Send("\x13");
  model.Service();
  ASSERT_EQ(Uart8250.caller_xoff, 1);
  clock.on_wait = [](FakeClock &c) {
    // The descriptor doubles as the flag that the line is already closed, so later waits do not
    // close it again.
    if (c.Milliseconds() >= 2000 && current->caller >= 0) {
      close(current->caller);
      current->caller = -1;
    }
  };
  TDCommPuts("stuck");
  SendCallerOutput();
  clock.on_wait = nullptr;
  EXPECT_EQ(TDCommIsCarrier(), 0);
  EXPECT_LT(clock.Milliseconds(), 2100);
}

TEST_F(SerialUart, WithoutCtsAByteIsDroppedAfterTheTickBudget) {
  Open(1);
  Uart().cts = false;
  TDCommPutch('x');
  SendCallerOutput();
  // 2160 changes of the 18.2 Hz tick count: about 118.6 seconds.
  EXPECT_GE(clock.Milliseconds(), 118500);
  EXPECT_LE(clock.Milliseconds(), 118800);
  Uart().cts = true;
  TDCommPutch('y');
  SendCallerOutput();
  // Had 'x' been kept for later instead of dropped, it would arrive here ahead of 'y'.
  EXPECT_EQ(Received(), "y");
}

TEST_F(SerialUart, CarrierAndDtr) {
  Open(1);
  EXPECT_EQ(TDCommIsCarrier(), 1);
  TDCommSetDTR(0);
  EXPECT_EQ(Uart().mcr & 0x01, 0);
  TDCommPutch('k');  // every byte raises DTR, RTS and OUT2 again
  SendCallerOutput();
  EXPECT_EQ(Uart().mcr & 0x0B, 0x0B);
  TDCommSetDTR(0);
  TDCommSetDTR(1);
  EXPECT_EQ(Uart().mcr & 0x01, 0x01);
  EXPECT_EQ(Received(), "k");
  close(caller);
  caller = -1;
  // The closed socket stands for the lost carrier.
  EXPECT_EQ(TDCommIsCarrier(), 0);
  TDCommPutch('z');  // nobody there: dropped, no signal, no wait
  SendCallerOutput();
  EXPECT_EQ(TDCommIsCarrier(), 0);
}
