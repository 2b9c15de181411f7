// The whole-file operations of fileio.h: character, line, string and formatted I/O, each
// done while all of the file that exists when it starts is locked. The DOS text-mode
// translation lives here too: it applies to these operations only.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "bbsdata/fileio.h"
#include "bbsdata/sharelock.h"
#include "platform/files.h"

namespace {

constexpr int kCtrlZ = 26;

// Delivers characters from the stream's position as its mode gives them, reading a block
// at a time; Finish moves the position just past what was delivered (reading ahead costs
// nothing, every read being positioned).
struct CharReader {
  explicit CharReader(FSFILE *stream) : s(stream), pos(stream->Position) {}

  int Raw() {
    if (at == n) {
      int64_t got = PlatformReadAt(s->Fd, block, sizeof block, pos);
      at = 0;
      n = static_cast<int>(got);
      if (n == 0) {
        (errno == 0 ? s->AtEnd : s->Failed) = true;
        return -1;
      }
    }
    ++pos;
    return block[at++];
  }
  void Unread() {
    --pos;
    --at;
  }
  int Get() {
    int c = Raw();
    if (!s->Text || c < 0) return c;
    if (c == kCtrlZ) {  // the end of the text: the position stays on the mark
      Unread();
      s->AtEnd = true;
      return -1;
    }
    if (c != '\r') return c;
    int following = Raw();
    if (following == '\n') return '\n';
    if (following >= 0) Unread();
    return '\r';
  }
  void Finish() { s->Position = pos; }

  FSFILE *s;
  int64_t pos;
  uint8_t block[512];
  int n = 0, at = 0;
};

// Writes the bytes at the position (or the end), LF as CR LF in text mode.
bool Put(FSFILE *s, const char *text, size_t length) {
  std::string translated;
  if (s->Text) {
    translated.reserve(length + length / 8);
    for (size_t i = 0; i < length; ++i) {
      if (text[i] == '\n') translated.push_back('\r');
      translated.push_back(text[i]);
    }
    text = translated.data();
    length = translated.size();
  }
  if (s->Fd < 0) return false;
  if (s->Append) {
    int64_t size = PlatformAppend(s->Fd, text, length);
    if (size < 0) {
      s->Failed = true;
      return false;
    }
    s->Position = size;
    return true;
  }
  int64_t put = PlatformWriteAt(s->Fd, text, length, s->Position);
  s->Position += put;
  if (put < static_cast<int64_t>(length)) {
    s->Failed = true;
    return false;
  }
  return true;
}

// Runs op with [0, size) locked, the size measured first; fail when the lock is not had.
// A read takes a shared lock: readers never hold each other up.
template <typename R, typename Op>
R WholeFile(FSFILE *s, R fail, Op op, bool reading = false) {
  int32_t length = TBFileLength(s);
  bool locking = IsShare && length > 0;
  s->LockRefused = false;
  if (locking && !LockWithRetry(s, 0, length, reading)) return fail;
  R result = op();
  if (locking) UnlockRange(s, 0, length);
  return result;
}

}  // namespace

int16_t fsgetc(FSFILE *stream) {
  return WholeFile<int16_t>(
      stream, -1,
      [&] {
        CharReader reader(stream);
        int c = reader.Get();
        reader.Finish();
        return static_cast<int16_t>(c);
      },
      true);
}

int16_t fsputc(int16_t c, FSFILE *stream) {
  return WholeFile<int16_t>(stream, -1, [&] {
    char byte = static_cast<char>(c);
    return Put(stream, &byte, 1) ? static_cast<int16_t>(static_cast<uint8_t>(byte)) : int16_t{-1};
  });
}

char *fsgets(char *buf, int16_t n, FSFILE *stream) {
  if (n <= 0) return nullptr;
  return WholeFile<char *>(
      stream, nullptr,
      [&]() -> char * {
        CharReader reader(stream);
        int stored = 0;
        while (stored < n - 1) {
          int c = reader.Get();
          if (c < 0) break;
          buf[stored++] = static_cast<char>(c);
          if (c == '\n') break;
        }
        reader.Finish();
        if (stored == 0 && n > 1) return nullptr;
        buf[stored] = '\0';
        return buf;
      },
      true);
}

int16_t fsputs(const char *s, FSFILE *stream) {
  return WholeFile<int16_t>(
      stream, -1, [&] { return Put(stream, s, std::char_traits<char>::length(s)) ? int16_t{0} : int16_t{-1}; });
}

int16_t fsprintf(FSFILE *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  if (n < 0) return -1;
  return WholeFile<int16_t>(stream, -1, [&] {
    if (!Put(stream, text.data(), text.size())) return int16_t{-1};
    return static_cast<int16_t>(n > INT16_MAX ? INT16_MAX : n);
  });
}

char *fsgetstring(char *buf, int16_t n, FSFILE *stream) {
  buf[0] = '\0';
  return WholeFile<char *>(
      stream, buf,
      [&] {
        CharReader reader(stream);
        int stored = 0;
        while (stored < n) {
          int c = reader.Get();
          buf[stored] = static_cast<char>(c < 0 ? 0xFF : c);
          if (buf[stored] == '\0') break;
          buf[++stored] = '\0';
        }
        reader.Finish();
        return buf + stored;
      },
      true);
}
