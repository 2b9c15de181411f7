// The telnet filter (see telnet.h). Each side's options follow the usual rule against
// negotiation loops: an answer goes out only when an option's state changes, a request
// of ours that the client answers needs no answer back, and a request refused is refused
// once however often it comes.
#include "door/telnet.h"

namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kWindowSize = 31;
constexpr size_t kSubLimit = 64;  // longer subnegotiations are not kept (none we read is)

bool WeOffer(uint8_t option) { return option == kBinary || option == kEcho || option == kSuppressGoAhead; }
bool WeAccept(uint8_t option) { return option == kBinary || option == kSuppressGoAhead || option == kWindowSize; }

void Put(std::string &out, uint8_t command, uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(command);
  out += static_cast<char>(option);
}

}  // namespace

std::string TelnetFilter::Opening() {
  std::string out;
  for (uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
    Put(out, kWill, option);
    asked_ours[option] = true;
  }
  for (uint8_t option : {kSuppressGoAhead, kBinary, kWindowSize}) {
    Put(out, kDo, option);
    asked_theirs[option] = true;
  }
  return out;
}

void TelnetFilter::Negotiate(uint8_t verb, uint8_t option, std::string &reply) {
  bool asked;
  switch (verb) {
    case kDo:
    case kDont: {
      bool on = verb == kDo && WeOffer(option);
      asked = asked_ours[option];
      asked_ours[option] = false;
      if (ours[option] != on) {
        ours[option] = on;
        if (!asked) Put(reply, on ? kWill : kWont, option);
      } else if (verb == kDo && !on && !refused_ours[option]) {
        Put(reply, kWont, option);  // refused: an option we do not have
        refused_ours[option] = true;
      }
      if (verb == kDont) refused_ours[option] = false;
      break;
    }
    default: {  // WILL, WONT
      bool on = verb == kWill && WeAccept(option);
      asked = asked_theirs[option];
      asked_theirs[option] = false;
      if (theirs[option] != on) {
        theirs[option] = on;
        if (!asked) Put(reply, on ? kDo : kDont, option);
      } else if (verb == kWill && !on && !refused_theirs[option]) {
        Put(reply, kDont, option);
        refused_theirs[option] = true;
      }
      if (verb == kWont) refused_theirs[option] = false;
      break;
    }
  }
}

void TelnetFilter::EndSub() {
  if (sub.size() >= 5 && static_cast<uint8_t>(sub[0]) == kWindowSize) {
    auto byte = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(sub[i])); };
    columns = byte(1) << 8 | byte(2);
    rows = byte(3) << 8 | byte(4);
  }
  sub.clear();
}

void TelnetFilter::Receive(const uint8_t *bytes, size_t size, std::string &data, std::string &reply) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = bytes[i];
    switch (state) {
      case State::CarriageReturn:
        state = State::Data;
        if (b == 0) break;  // CR NUL is a bare CR
        [[fallthrough]];
      case State::Data:
        if (b == kIac) {
          state = State::Command;
        } else {
          data += static_cast<char>(b);
          if (b == '\r') state = State::CarriageReturn;
        }
        break;
      case State::Command:
        state = State::Data;
        if (b == kIac) {
          data += static_cast<char>(kIac);
        } else if (b >= kWill && b <= kDont) {
          command = b;
          state = State::Option;
        } else if (b == kSb) {
          sub.clear();
          state = State::Sub;
        }  // NOP, go-ahead and the other one-byte commands mean nothing to a door
        break;
      case State::Option:
        Negotiate(command, b, reply);
        state = State::Data;
        break;
      case State::Sub:
        if (b == kIac) {
          state = State::SubCommand;
        } else if (sub.size() < kSubLimit) {
          sub += static_cast<char>(b);
        }
        break;
      case State::SubCommand:
        if (b == kIac) {
          if (sub.size() < kSubLimit) sub += static_cast<char>(kIac);
          state = State::Sub;
        } else {
          EndSub();  // IAC SE, or a broken subnegotiation ended by another command
          state = State::Data;
        }
        break;
    }
  }
}

void TelnetFilter::Send(const uint8_t *bytes, size_t size, std::string &out) {
  for (size_t i = 0; i < size; ++i) {
    out += static_cast<char>(bytes[i]);
    if (bytes[i] == kIac) out += static_cast<char>(kIac);
  }
}
