// The telnet protocol on the caller's line: commands taken out of the caller's bytes
// (option negotiation, subnegotiations, IAC IAC as one 255, CR NUL as CR), answers to
// the client's requests, the window size it reports, and 255 doubled on the way out.
// door/filtered_line.h puts it between the door and the back end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TelnetFilter {
  // What the door asks for at the start: the server echoes, no go-ahead, binary both
  // ways, and the window size.
  std::string Opening();
  // The caller's bytes: the data appended to data, answers to send at once to reply.
  // A command split across calls is finished by the next one.
  void Receive(const uint8_t *bytes, size_t size, std::string &data, std::string &reply);
  // The door's bytes for the line: each 255 doubled.
  static void Send(const uint8_t *bytes, size_t size, std::string &out);

  int rows = 0, columns = 0;  // the last window size the client reported; 0 none

 private:
  enum class State { Data, CarriageReturn, Command, Option, Sub, SubCommand };
  void Negotiate(uint8_t command, uint8_t option, std::string &reply);
  void EndSub();

  State state = State::Data;
  uint8_t command = 0;
  std::string sub;                                    // the subnegotiation's bytes, option first
  bool ours[256] = {};                                // options on at our end
  bool theirs[256] = {};                              // options on at the client's
  bool asked_ours[256] = {}, asked_theirs[256] = {};  // requests of ours not yet answered
  // Requests refused since the client last turned the option off itself: a request
  // repeated is refused once, not once for every time it comes.
  bool refused_ours[256] = {}, refused_theirs[256] = {};
};
