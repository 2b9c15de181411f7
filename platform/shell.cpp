// The command shell (see shell.h). While it runs the door ignores the keyboard's
// interrupt and quit signals, as system() does: they belong to the shell, and a Ctrl+C
// there must not end the door.
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"

void PlatformRunShell(const char *banner) {
  // With the caller on standard I/O the shell belongs on the sysop's terminal alone.
  int console_in = STDIN_FILENO, console_out = STDOUT_FILENO;
  bool moved = ConsoleChildDescriptors(&console_in, &console_out);
  if (moved && console_in < 0) return;  // no sysop's terminal at all
  Console().Suspend();
  if (banner) {
    size_t length = strlen(banner);
    while (length > 0) {
      ssize_t n = write(console_out, banner, length);
      if (n <= 0) break;
      banner += n;
      length -= static_cast<size_t>(n);
    }
  }
  struct sigaction ignore {
  }, old_interrupt{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);
  pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    if (moved) {
      dup2(console_in, STDIN_FILENO);
      dup2(console_out, STDOUT_FILENO);
      dup2(console_out, STDERR_FILENO);
    }
    char name[] = "sh";
    char *argv[] = {name, nullptr};
    execvp(name, argv);
    _exit(127);
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  Console().Resume();
}

int PlatformHoldCurrentDirectory() { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

void PlatformReturnToDirectory(int held) {
  if (held < 0) return;
  // Should the directory have gone while the shell ran, the door stays where it is.
  int ignored = fchdir(held);
  (void)ignored;
  close(held);
}
