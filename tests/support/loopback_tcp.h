// A connected TCP pair on the loopback interface, as a host accepts a caller: the
// accepted end (the host's, handed to the door) and the caller's end. Both -1 when the
// system refuses one of the steps; both closed with the object.
#pragma once

struct LoopbackTcp {
  LoopbackTcp();
  ~LoopbackTcp();
  LoopbackTcp(const LoopbackTcp &) = delete;
  LoopbackTcp &operator=(const LoopbackTcp &) = delete;

  int accepted = -1, caller = -1;
};
