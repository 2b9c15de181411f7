// The audit trail: with AUDIT=PATH in the configuration, every change the door saves is
// one line appended to PATH: date and time, the change's identifier (#OFFSET, where the
// line starts in the file), node, operator (the drop file's caller or the local logon),
// user number, then what changed, each field with its old and new value (a password
// only as changed). Each line is written whole under the file's append lock,
// so the nodes of a BBS can share one file. fernwick-admin audit reads it back.
#pragma once
#include <cstdint>

#include <string>

#include "app/user_fields.h"
#include "bbsdata/users.h"

// The node the lines name, instead of the door's node number (fernwick-admin: "admin").
void SetAuditNode(const char *name);
// Keeps the trail open from one line to the next instead of opening it for each, for a
// program that writes many lines in a run (fernwick-admin's bulk commands); each line is
// still appended under the file's lock, on the file its path names by then.
void KeepAuditOpen(bool keep);
// Opens the trail that is kept open now, so that a trail that cannot be written is known
// before the first change instead of after it; false, told as a line that cannot be
// written is. True at once without AUDIT= or when it is open already.
bool OpenAuditTrail();
// A field's value as a line writes it: a text quoted (UTF-8, a quote, a backslash and
// control bytes escaped), a number as stored, a Flags bit as yes or no (as stored, not as
// the editor shows it).
std::string AuditValue(const UserField &field, const USERSDATA &record);
// A save of the user record: the fields that differ between the record as read just
// before it and as written.
void AuditUserSaved(int16_t user, const USERSDATA &before, const USERSDATA &after);
// The names the access editors' lines give the rights: a conference's PrivateAccess,
// Queued and CoSysop, a file area's Access.
extern const char *const AuditRightNames[4];
// The access editors' answers, written: a conference's rights, a file area's access.
void AuditConferenceRights(int16_t user, int16_t conference, const USERSSUPMESSAGES &before,
                           const USERSSUPMESSAGES &after);
void AuditFileAreaAccess(int16_t user, int16_t area, bool before, bool after);
// A validation that posted its welcome message (number message in conference).
void AuditValidated(int16_t user, int16_t conference, int32_t message);
// A usergram left for the user.
void AuditUsergramSent(int16_t user);
