// Code page 437, the PC's character set, as Unicode: the glyph the sysop's terminal
// draws for each of the 256 screen characters, and the way back for typed characters.
// The presenter (platform/presenter.h) and the key decoder (platform/keys.h) use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The code point shown for a screen character (0 shows as a space, 1-31 and 127 as the
// PC's pictures for them).
uint16_t Cp437ToUnicode(uint8_t c);
// The UTF-8 bytes of that glyph, NUL-terminated (1 to 3 bytes).
const char *Cp437Utf8(uint8_t c);
// A text of PC characters for a UTF-8 terminal or file: bytes below 128 as they are (the
// control characters keep their work), the others as their glyphs.
std::string Cp437TextUtf8(std::string_view text);
// The length of the UTF-8 character a lead byte begins (2 to 4), 0 for a byte that begins
// none (ASCII, a continuation byte, C0, C1, F5-FF); and the bits of the code point it
// holds. The decoders of the sysop's keys and of a caller's text both go by it.
int Utf8Length(uint8_t lead);
inline uint32_t Utf8LeadBits(uint8_t lead, int length) { return lead & (0x7Fu >> length); }
// The code page 437 character for a typed code point 128 or above; 0 when it has none.
uint8_t UnicodeToCp437(uint32_t code_point);
// UTF-8 text as code page 437 bytes (a text typed on a command line, read back from the
// audit trail): false when it is not UTF-8 or holds a character the PC's set lacks.
bool Utf8ToCp437(const std::string &utf8, std::string &cp437);
