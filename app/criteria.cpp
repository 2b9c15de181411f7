// The criteria table and each criterion's test (see criteria.h). The text tests copy the
// field bounded as the prompt bounds a pattern and upper-case the copy, since the pattern
// was upper-cased when typed; the masked ones compare the bytes as stored.
#include "app/criteria.h"

#include <cstring>
#include <string>

#include "app/text.h"
#include "bbsdata/initialize.h"

namespace {

// Field starts with the pattern: a byte comparison of the pattern's length, which never
// reaches past the field.
bool StartsWith(const char *field, size_t field_size, const char *pattern) {
  size_t n = strlen(pattern);
  return n <= field_size && memcmp(field, pattern, n) == 0;
}

// The name test: the field's first copy_size - 1 characters, upper-cased, contain the
// pattern (when anywhere is set) or start with it.
template <size_t N>
bool InText(const Search &search, const char (&field)[N], size_t copy_size, bool anywhere) {
  char copy[SearchPatternSize];
  CopyField(copy, copy_size, field, N);
  UpperCaseInPlace(copy);
  if (anywhere && strstr(copy, search.pattern) != nullptr) return true;
  return strncmp(copy, search.pattern, strlen(search.pattern)) == 0;
}
template <size_t N>
bool InText(const Search &search, const char (&field)[N], size_t copy_size) {
  return InText(search, field, copy_size, search.anywhere != 0);
}
template <size_t N>
bool Starts(const Search &search, const char (&field)[N]) {
  return StartsWith(field, N, search.pattern);
}

bool SpmFlag(const Search &search, int16_t user, int bit) {
  int32_t record = UsersSpmRecord(static_cast<uint16_t>(user), search.number, TBNumberOfMessageAreas);
  // Out of reach, the buffer would still hold the user before's record.
  if (!RecordInReach(record, sizeof(USERSSUPMESSAGES))) return false;
  TBUsers_Spm.Read(record);
  return GetBit(TBUsers_Spm.Data.Flags, bit);
}

using enum CriterionAsk;
using Record = const USERSDATA &;

constexpr SearchCriterion kCriteria[] = {
    {SearchByNameOrAlias, 'N', "Search by Name or Alias", Text, "Name/Alias", 60, nullptr, "Anywhere In Name/Alias",
     false, "--name",
     [](const Search &s, int16_t, Record u) { return InText(s, u.Name, 60) || InText(s, u.Alias, 60); }},
    {SearchByPassword, 'P', "Search by Password", Text, "Password", 15, nullptr, nullptr, false, "--password",
     // Anywhere in it, whatever the Anywhere answer of another search was.
     [](const Search &s, int16_t, Record u) { return InText(s, u.Password, 60, true); }},
    {SearchByPhone, '#', "Search by Phone Number", Masked, "Phone Number", 0, "999-999-9999", nullptr, false, "--phone",
     [](const Search &s, int16_t, Record u) { return Starts(s, u.PhoneNumber); }},
    {SearchByAddress, '@', "Search by Address", Text, "Address", 40, nullptr, "Anywhere In Address", false, "--address",
     [](const Search &s, int16_t, Record u) {
       return InText(s, u.Address1, 40) || InText(s, u.Address2, 40) || InText(s, u.City, 30) ||
              InText(s, u.State, 30) || InText(s, u.Country, 30) || InText(s, u.ZipCode, 10);
     }},
    {SearchByLevel, 'S', "Search by Security Level", Level, "Security Level (xx, or <xx, or >xx)", 0, nullptr, nullptr,
     false, "--level",
     [](const Search &s, int16_t, Record u) {
       if (s.compare == 0) return u.SecurityLevel == s.number;
       if (s.compare > 0) return u.SecurityLevel >= s.number;
       return u.SecurityLevel <= s.number;
     }},
    {SearchByBirthDate, 'B', "Search by Birth Date", Masked, "Birth Date", 0, "99/99/99", nullptr, false, "--birth",
     [](const Search &s, int16_t, Record u) { return Starts(s, u.Birthday); }},
    {SearchByExpireDate, 'E', "Search by Expiration Date", Masked, "Expiratation Date", 0, "99/99/99", nullptr, false,
     "--expire", [](const Search &s, int16_t, Record u) { return Starts(s, u.ExpireDate); }},
    {SearchByConferenceAccess, 'M', "Search by Access to Private Conference", Conference, "Private Conference", 0,
     nullptr, nullptr, true, "--conference-access",
     [](const Search &s, int16_t user, Record) { return SpmFlag(s, user, SPM_PrivateAccess); }},
    {SearchByCoSysop, 'C', "Search for Co-Sysop to Conference", Conference, "Conference", 0, nullptr, nullptr, false,
     "--cosysop", [](const Search &s, int16_t user, Record) { return SpmFlag(s, user, SPM_CoSysop); }},
    {SearchByFileAreaAccess, 'F', "Search by Access to Private File Area", FileArea, "Private File Area", 0, nullptr,
     nullptr, true, "--file-area",
     [](const Search &s, int16_t user, Record) {
       TBUsers_Spf.Read(UsersSpfRecord(static_cast<uint16_t>(user), s.number, TBNumberOfFileAreas));
       return GetBit(TBUsers_Spf.Data.Flags, SPF_Access);
     }},
};

constexpr bool PatternsFit() {
  for (const SearchCriterion &c : kCriteria) {
    if (c.ask == Text && (c.prompt_size < 1 || c.prompt_size > SearchPatternSize)) return false;
    if (c.ask == Masked && std::char_traits<char>::length(c.mask) >= SearchPatternSize) return false;
  }
  return true;
}
static_assert(PatternsFit(), "every pattern fits a search's pattern");

}  // namespace

constinit const std::span<const SearchCriterion> SearchCriteria{kCriteria};

const SearchCriterion *FindCriterion(uint8_t type) {
  for (const SearchCriterion &c : SearchCriteria) {
    if (c.type == type) return &c;
  }
  return nullptr;
}

size_t PatternLength(const SearchCriterion &criterion) {
  if (criterion.ask == Masked) return strlen(criterion.mask);
  return criterion.ask == Text ? static_cast<size_t>(criterion.prompt_size - 1) : 0;
}
