// The host's hand-off of the caller (see hostcaller.h). The line itself is the platform's
// (platform/stream_line.h); the filters sit on it whenever telnet or UTF-8 is in use, so
// that a plain stdio caller gets the door's bytes exactly.
#include "door/hostcaller.h"

#include <cstring>

#include "door/filtered_line.h"
#include "door/globals.h"
#include "door/probe.h"
#include "door/serial.h"
#include "door/settings.h"
#include "door/startfile.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/stdout.h"
#include "platform/stream_line.h"

// Gathers how the host hands over the caller and turns that into the line the serial driver uses.
// Switches and configuration lines both write into one shared HostCaller, and OpenHostCaller later
// reads it to attach a socket or standard I/O, with a filter on top when needed. The switches have
// to be taken before the settings are applied, because the CHARSET= setting looks at a flag the
// switch leaves behind. A socket takes precedence over stdio wherever both are set.
HostCallerSettings HostCaller;

namespace {

FilteredLine *filtered = nullptr;  // the filters, when the caller's line has them

// Text that still reaches the caller's channel (a host that makes it the door's standard
// error too) goes in the caller's characters; an AUTO not yet settled as UTF-8, the
// common terminal today.
void NoteCallerChannel() {
  if (!HostCallerActive()) return;
  StdOutCallerChannel(HostCaller.socket >= 0 ? HostCaller.socket : 1, HostCaller.charset != CallerCharset::Cp437);
}

bool ReadCharset(const char *text, CallerCharset &charset) {
  int value;
  if (!ChoiceValue(Setting::Charset, text, value)) return false;
  charset = static_cast<CallerCharset>(value);
  return true;
}

// A whole decimal number of at least min, or -1.
int32_t WholeNumber(const char *text, int32_t min) {
  if (text == nullptr || *text < '0' || *text > '9') return -1;
  for (const char *p = text; *p; ++p) {
    // Nine digits at most: 999999999 still fits an int32_t, and a tenth digit gives -1.
    if (*p < '0' || *p > '9' || p - text > 8) return -1;
  }
  int32_t value = DecimalValue(text);
  return value >= min ? value : -1;
}

}  // namespace

void TakeHostSwitches(int &argc, char **argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (strcmp(word, "--stdio") == 0) {
      HostCaller.stdio = true;
    } else if (strcmp(word, "--telnet") == 0) {
      HostCaller.telnet = true;
    } else if (strcmp(word, "--charset") == 0) {
      if (value == nullptr || !ReadCharset(value, HostCaller.charset)) {
        StartupError(" ERROR: --charset needs %s!\a\a\n", CallerCharsetSwitchWords("").c_str());
      }
      HostCaller.charset_switch = true;
      ++i;
    } else if (strcmp(word, "-H") == 0 || SameIgnoringCase(word, "-SOCKET") || SameIgnoringCase(word, "-HANDLE")) {
      int32_t fd = WholeNumber(value, 0);
      if (fd < 0) StartupError(" ERROR: %s needs the socket's descriptor number!\a\a\n", word);
      HostCaller.socket = fd;
      HostCaller.socket_switch = true;
      ++i;
    } else if (strcmp(word, "-D") == 0) {
      if (value == nullptr || value[0] == '\0') StartupError(" ERROR: -D needs the drop file's directory!\a\a\n");
      CopyToField(HostCaller.drop_directory, sizeof HostCaller.drop_directory, value);
      ++i;
    } else if (strcmp(word, "-N") == 0) {
      int32_t node = WholeNumber(value, 1);
      if (node < 1 || node > 32767) StartupError(" ERROR: -N needs a node number!\a\a\n");
      HostCaller.node = static_cast<int16_t>(node);
      ++i;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  argc = kept;
  KeepMessagesOffCaller();  // before anything is said
}

void ApplyHostSettings(const ConfigurationRead &config) {
  HostCaller.stdio = HostCaller.stdio || config.Yes(Setting::Stdio);
  HostCaller.telnet = HostCaller.telnet || config.Yes(Setting::Telnet);
  CallerCharset charset;
  if (!ReadCharset(config.Text(Setting::Charset), charset)) {
    StartupError(" ERROR: %s%s: expected %s!\a\a\n", SettingKey(Setting::Charset).c_str(),
                 config.Text(Setting::Charset), ChoiceWords(Setting::Charset).c_str());
  }
  if (!HostCaller.charset_switch) HostCaller.charset = charset;
  CopyToField(HostCaller.console, sizeof HostCaller.console, config.Text(Setting::Console));
}

// Descriptor 0 is a valid socket, hence -1 for none.
bool HostCallerActive() { return HostCaller.stdio || HostCaller.socket >= 0; }

void KeepMessagesOffCaller() {
  if (!HostCaller.stdio) return;
  StdOutPlainToStdErr();
  NoteCallerChannel();
}

void KeepConsoleOffCaller() {
  // On a socket the console keeps a terminal it was started on; a socket or anything
  // else on standard input (inetd hands over the socket as descriptors 0-2) is the
  // caller's, or nobody's, and never the sysop's keyboard.
  bool on_stdio = HostCaller.stdio && HostCaller.socket < 0;
  NoteCallerChannel();
  if (!on_stdio && (HostCaller.socket < 0 || StdioIsTerminal())) return;
  if (!ConsoleMoveOffStdio(HostCaller.console)) {
    ConsoleMoveOffStdio("");  // the message goes where the console's text now goes
    StartupError(" ERROR: Unable to open the console terminal %s!\a\a\n", HostCaller.console);
  }
}

void OpenHostCaller() {
  bool socket = HostCaller.socket >= 0;
  StreamLineResult result = socket ? PlatformAttachSocket(HostCaller.socket) : PlatformAttachStdio();
  if (result == StreamLineResult::NotOpen && socket) {
    StartupError(" ERROR: Socket descriptor %d is not open!\a\a\n", HostCaller.socket);
  }
  if (result == StreamLineResult::NotSocket) {
    StartupError(" ERROR: Descriptor %d is not a socket!\a\a\n", HostCaller.socket);
  }
  if (result != StreamLineResult::Ok) StartupError(" ERROR: Standard input or output is closed!\a\a\n");
  bool telnet = socket || HostCaller.telnet;
  bool utf8 = HostCaller.charset == CallerCharset::Utf8;
  if (!telnet && !CallerCharsetOf(HostCaller.charset).converted) {
    SetLine(&PlatformStreamLine());
    return;
  }
  static FilteredLine line(PlatformStreamLine(), telnet, utf8);
  filtered = &line;
  SetLine(&line);
}

void SettleCallerCharset() {
  if (HostCaller.charset != CallerCharset::Auto || filtered == nullptr) return;
  // A terminal without ANSI cannot answer; the question would only show as text.
  bool utf8 = TDAnsiColor != 0 && TDDetectUtf8() != 0;
  HostCaller.charset = utf8 ? CallerCharset::Utf8 : CallerCharset::Cp437;
  // A host that converts the door's output answers for every caller as a UTF-8 terminal,
  // while a CP437 caller's keys still come as they were typed.
  filtered->SetUtf8(utf8, utf8);
  NoteCallerChannel();
}

void TellCallerDoorCannotStart() {
  static const char kNotice[] = "\r\nThis door could not start, notify sysop!\r\n";
  if (CallerPortOpen) {
    TDCommPuts(kNotice);
    SendCallerOutput();
  } else if (HostCaller.socket >= 0 || HostCaller.stdio) {
    PlatformTellUnattachedCaller(HostCaller.socket, kNotice);
  }
}
