// Posting a message whose text comes from a text file into a conference of the message
// base (the validation's welcome message). Adding the message to the base itself, with
// every counter the BBS keeps, is the data layer's AddMessage (bbsdata/message.h).
#pragma once
#include <cstdint>

struct FSFILE;

inline constexpr int32_t MessageBufferSize = 40000;
inline constexpr int16_t MessageMaxLines = 200;

// The message text from an open text file into buffer (MessageBufferSize bytes): lines
// of at most 254 characters (longer ones in pieces), each ended by a CR, an empty line
// as one blank, at most 200 lines, whole lines only while the text with its final NUL
// stays below 40000 bytes. Returns the length, the NUL counted.
int32_t BuildMessageText(FSFILE *file, char *buffer);
// Checks the conference, reads the text file and adds the message. A conference out of
// range, no memory or a file that cannot be opened is reported through
// ReportConfigProblem and nothing is posted. The number of the message posted, or what
// AddMessage gives when it posts none (0).
int32_t PostMessage(const char *path, const char *to, const char *from, const char *subject, int16_t conference);
