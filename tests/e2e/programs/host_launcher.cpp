// A BBS host's socket hand-off, for the hosts' end-to-end tests:
//   host_launcher [--inetd] PORTFILE DROPDIR PROGRAM ARGS...
// listens on 127.0.0.1 (a port of the system's choosing, written to PORTFILE), accepts
// one caller, writes DROPDIR/door32.sys naming the accepted socket as comm type 2 (unless
// DROPDIR is "-"), and runs PROGRAM with "{fd}" in ARGS replaced by the descriptor, as
// hosts that pass the socket on the command line do. With --inetd the socket becomes
// descriptors 0, 1 and 2, as inetd and xinetd start a server. The listening socket is
// not passed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  bool inetd = argc > 1 && std::string(argv[1]) == "--inetd";
  if (inetd) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: host_launcher [--inetd] PORTFILE DROPDIR PROGRAM ARGS...\n");
    return 2;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    perror("host_launcher: listen");
    return 1;
  }
  {
    std::string temporary = std::string(argv[1]) + ".new";
    std::ofstream(temporary) << ntohs(address.sin_port) << "\n";
    rename(temporary.c_str(), argv[1]);  // the test never reads half a number
  }
  int caller = accept(listener, nullptr, nullptr);  // without close-on-exec: the door's
  close(listener);
  if (caller < 0) {
    perror("host_launcher: accept");
    return 1;
  }
  if (inetd) {
    for (int fd = 0; fd <= 2; ++fd) dup2(caller, fd);
    close(caller);
    caller = 0;
  }
  std::string fd = std::to_string(caller);
  if (std::string(argv[2]) != "-") {
    std::ofstream(std::string(argv[2]) + "/door32.sys", std::ios::binary)
        << "2\r\n"
        << fd << "\r\n38400\r\nHost Launcher 1.0\r\n4\r\nZo\x89 \xCD\xCD\r\nzoe\r\n"
        << "110\r\n45\r\n1\r\n3\r\n";
  }
  std::vector<std::string> words(argv + 3, argv + argc);
  std::vector<char *> args;
  for (std::string &word : words) {
    if (word == "{fd}") word = fd;
    args.push_back(word.data());
  }
  args.push_back(nullptr);
  execv(args[0], args.data());
  perror("host_launcher: exec");
  return 127;
}
