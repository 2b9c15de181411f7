// The software serial hardware (see uart_model.h). The line side is non-blocking: the
// receive FIFO takes from it only what fits, so a flooding caller's bytes wait in the
// kernel until the receive handler has drained the FIFO, and a transmitted byte the line
// cannot take yet keeps the transmit holding register full.
#include "platform/uart_model.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "platform/wait.h"

namespace {

constexpr uint16_t kBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr size_t kFifoSize = 16;
// Interrupts delivered in one service at most (a FIFO's worth each). The door services
// the hardware each time it looks for a byte, so this paces a flooding caller: what the
// ring has no room for yet waits in the kernel, and the caller cannot keep the door here.
constexpr int kMaxRounds = 4;

int OpenStream(const char *path) {
  struct stat st {};
  if (stat(path, &st) != 0) return -1;
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (snprintf(address.sun_path, sizeof address.sun_path, "%s", path) >= static_cast<int>(sizeof address.sun_path)) {
      return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  if (!S_ISCHR(st.st_mode)) return -1;
  return open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

UartModelMachine machine;

}  // namespace

UartModelMachine::UartModelMachine() {
  for (int i = 0; i < 4; ++i) {
    uarts[i].base = kBases[i];
    uarts[i].irq_line = i % 2 == 0 ? 4 : 3;
  }
}

UartModel *UartModelMachine::Uart(uint16_t base) {
  for (UartModel &uart : uarts) {
    if (uart.base == base) return &uart;
  }
  return nullptr;
}

bool UartModelMachine::Connect(uint16_t base, int irq_line, const char *path) {
  if (Uart(base) == nullptr) return false;
  int fd = OpenStream(path);
  if (fd < 0) return false;
  return ConnectDescriptor(base, irq_line, fd);
}

bool UartModelMachine::ConnectDescriptor(uint16_t base, int irq_line, int fd) {
  UartModel *uart = Uart(base);
  if (uart == nullptr || fd < 0) return false;
  Disconnect(base);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  uart->fd = fd;
  uart->irq_line = irq_line;
  uart->receive.clear();
  uart->transmit = -1;
  uart->hung_up = false;
  PlatformWatchInput(fd);
  return true;
}

void UartModelMachine::Disconnect(uint16_t base) {
  UartModel *uart = Uart(base);
  if (uart == nullptr || uart->fd < 0) return;
  PlatformUnwatchInput(uart->fd);
  close(uart->fd);
  uart->fd = -1;
  uart->receive.clear();
  uart->transmit = -1;
}

void UartModelMachine::Fill(UartModel &uart) {
  size_t depth = uart.FifoOn() ? kFifoSize : 1;
  if (uart.fd < 0 || uart.hung_up || uart.receive.size() >= depth) return;
  uint8_t bytes[kFifoSize];
  ssize_t n = read(uart.fd, bytes, depth - uart.receive.size());
  if (n > 0) {
    uart.receive.insert(uart.receive.end(), bytes, bytes + n);
  } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
    uart.hung_up = true;
  }
}

void UartModelMachine::Flush(UartModel &uart) {
  if (uart.transmit < 0) return;
  if (uart.fd < 0 || uart.hung_up) {
    uart.transmit = -1;  // nobody on the line: the byte goes nowhere, as on a dead line
    return;
  }
  uint8_t byte = static_cast<uint8_t>(uart.transmit);
  // send() for a socket, so a caller who has gone raises no SIGPIPE.
  ssize_t n = send(uart.fd, &byte, 1, MSG_NOSIGNAL);
  if (n < 0 && errno == ENOTSOCK) n = write(uart.fd, &byte, 1);
  if (n == 1) {
    uart.transmit = -1;
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    uart.transmit = -1;
    uart.hung_up = true;
  }
}

uint8_t UartModelMachine::In(uint16_t port) {
  if (port == 0x21) return pic_mask[0];
  if (port == 0xA1) return pic_mask[1];
  for (UartModel &uart : uarts) {
    if (port < uart.base || port > uart.base + 7) continue;
    bool dlab = (uart.lcr & 0x80) != 0;
    switch (port - uart.base) {
      case 0:
        if (dlab) return uart.dll;
        if (!uart.receive.empty()) {
          uart.rbr = uart.receive.front();
          uart.receive.pop_front();
        }
        return uart.rbr;
      case 1:
        return dlab ? uart.dlm : uart.ier;
      case 2: {
        uint8_t fifo = uart.FifoOn() ? 0xC0 : 0x00;
        return ((uart.ier & 0x01) && !uart.receive.empty() ? 0x04 : 0x01) | fifo;
      }
      case 3:
        return uart.lcr;
      case 4:
        return uart.mcr;
      case 5:
        Flush(uart);
        return (uart.receive.empty() ? 0x00 : 0x01) | (uart.transmit < 0 ? 0x60 : 0x00);
      case 6: {
        if (uart.fd < 0) return 0;
        if (!uart.hung_up) {
          pollfd p{uart.fd, POLLRDHUP, 0};
          if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) {
            uart.hung_up = true;
          }
        }
        return (uart.cts ? 0x10 : 0x00) | 0x20 | (uart.hung_up ? 0x00 : 0x80);
      }
      default:
        return uart.scr;
    }
  }
  return 0xFF;
}

void UartModelMachine::Out(uint16_t port, uint8_t value) {
  if (port == 0x20 || port == 0xA0) {
    if (value == 0x20) in_service[port == 0xA0] = false;  // end of interrupt
    return;
  }
  if (port == 0x21 || port == 0xA1) {
    pic_mask[port == 0xA1] = value;
    return;
  }
  for (UartModel &uart : uarts) {
    if (port < uart.base || port > uart.base + 7) continue;
    bool dlab = (uart.lcr & 0x80) != 0;
    switch (port - uart.base) {
      case 0:
        if (dlab) {
          uart.dll = value;
        } else {
          uart.transmit = value;
          Flush(uart);
        }
        return;
      case 1:
        if (dlab) {
          uart.dlm = value;
        } else {
          uart.ier = value & 0x0F;
        }
        return;
      case 2:
        // Switching the FIFO on or off, or the clear bit, empties it.
        if ((value & 0x02) || ((value ^ uart.fcr) & 0x01)) uart.receive.clear();
        uart.fcr = value & 0xC9;
        return;
      case 3:
        uart.lcr = value;
        return;
      case 4:
        uart.mcr = value & 0x1F;
        return;
      case 5:
      case 6:
        return;
      default:
        uart.scr = value;
        return;
    }
  }
}

bool UartModelMachine::Interrupting(const UartModel &uart) const {
  return uart.fd >= 0 && (uart.mcr & 0x08) && (uart.ier & 0x01) && !uart.receive.empty();
}

void UartModelMachine::Service() {
  for (int round = 0; round < kMaxRounds; ++round) {
    for (UartModel &uart : uarts) {
      Fill(uart);
      Flush(uart);
    }
    if (!interrupts) return;
    bool delivered = false;
    for (UartModel &uart : uarts) {
      if (!Interrupting(uart)) continue;
      int line = uart.irq_line;
      bool second = line >= 8;
      bool masked = (pic_mask[second] >> (line % 8) & 1) || (second && (pic_mask[0] & 0x04));
      bool busy = in_service[0] || (second && in_service[1]);
      PortHandler handler = vectors[line < 8 ? 0x08 + line : 0x68 + line];
      if (masked || busy || handler == nullptr) continue;
      in_service[0] = true;
      if (second) in_service[1] = true;
      handler();
      delivered = true;
    }
    if (!delivered) return;
  }
}

UartModelMachine &PlatformUartModel() { return machine; }

PlatformPorts &Ports() { return machine; }
