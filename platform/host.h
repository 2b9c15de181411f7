// The host this build runs on. The BBS's data files are little-endian and the record
// layouts are packed structs read and written as they lie in memory, so the build
// refuses any other byte order here, in one place.
#pragma once

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record layouts assume a little-endian host (x86-64)");
