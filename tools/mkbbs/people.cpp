// Synthesis of the sample users: every field drawn from small tables with a seeded
// generator, so a seed always gives the same installation.
#include "tools/mkbbs/people.h"

#include <cctype>
#include <cstdio>
#include <unordered_set>

uint64_t SampleRandom::Next() {  // splitmix64
  // The state moves on by a fixed odd step and wraps as unsigned arithmetic does, so it passes
  // through all 2^64 values before repeating, and a seed of 0 works like the rest.
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A range that is empty or negative gives 0 and uses up no random number, which also avoids a
// division by zero.
int32_t SampleRandom::Below(int32_t n) { return n <= 0 ? 0 : static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }
// Between(6, 12) is 6 + Below(7), so 6 to 12. With hi below lo the result is lo.
int32_t SampleRandom::Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }
// Chance(30) holds for the draws 0 to 29 of 0 to 99; 0 never succeeds and 100 always does.
bool SampleRandom::Chance(int32_t percent) { return Below(100) < percent; }

namespace {

// The table's length is deduced from the array type, so a longer table needs no other change; a
// plain pointer would not compile.
template <size_t N>
const char *Pick(SampleRandom &random, const char *const (&table)[N]) {
  return table[random.Below(static_cast<int32_t>(N))];
}

const char *const FirstNames[] = {
    "James",     "Mary",    "John",     "Patricia", "Robert",  "Linda",    "Michael",  "Barbara", "William",
    "Elizabeth", "David",   "Jennifer", "Richard",  "Maria",   "Joseph",   "Susan",    "Thomas",  "Margaret",
    "Charles",   "Dorothy", "Daniel",   "Lisa",     "Matthew", "Nancy",    "Anthony",  "Karen",   "Mark",
    "Betty",     "Donald",  "Helen",    "Steven",   "Sandra",  "Paul",     "Donna",    "Andrew",  "Carol",
    "Joshua",    "Ruth",    "Kenneth",  "Sharon",   "Kevin",   "Michelle", "Brian",    "Laura",   "George",
    "Sarah",     "Edward",  "Kimberly", "Ronald",   "Deborah", "Timothy",  "Jessica",  "Jason",   "Shirley",
    "Jeffrey",   "Cynthia", "Ryan",     "Angela",   "Gary",    "Melissa",  "Eric",     "Brenda",  "Stephen",
    "Amy",       "Larry",   "Anna",     "Frank",    "Rebecca", "Scott",    "Virginia", "Raymond", "Kathleen"};

const char *const LastNames[] = {
    "Smith",    "Johnson",    "Williams", "Brown",  "Jones",    "Miller",    "Davis",    "Garcia",   "Rodriguez",
    "Wilson",   "Martinez",   "Anderson", "Taylor", "Thomas",   "Hernandez", "Moore",    "Martin",   "Jackson",
    "Thompson", "White",      "Lopez",    "Lee",    "Gonzalez", "Harris",    "Clark",    "Lewis",    "Robinson",
    "Walker",   "Perez",      "Hall",     "Young",  "Allen",    "Sanchez",   "Wright",   "King",     "Scott",
    "Green",    "Baker",      "Adams",    "Nelson", "Hill",     "Ramirez",   "Campbell", "Mitchell", "Roberts",
    "Carter",   "Phillips",   "Evans",    "Turner", "Torres",   "Parker",    "Collins",  "Edwards",  "Stewart",
    "Flores",   "Morris",     "Nguyen",   "Murphy", "Rivera",   "Cook",      "Rogers",   "Morgan",   "Peterson",
    "Cooper",   "Reed",       "Bailey",   "Bell",   "Gomez",    "Kelly",     "Howard",   "Ward",     "Cox",
    "Diaz",     "Richardson", "Wood",     "Watson", "Brooks",   "Bennett",   "Gray",     "O'Neil"};

const char *const AliasWords1[] = {"Silver", "Night",  "Dark",   "Iron",   "Crimson",  "Lone",    "Cyber", "Phantom",
                                   "Neon",   "Shadow", "Turbo",  "Atomic", "Electric", "Frost",   "Storm", "Captain",
                                   "Doctor", "Mad",    "Lucky",  "Wild",   "Digital",  "Quantum", "Blue",  "Rusty",
                                   "Cosmic", "Binary", "Static", "Hyper",  "Sly",      "Grim"};

const char *const AliasWords2[] = {"Fox",    "Owl",    "Wolf",   "Hacker", "Rider", "Wizard", "Raven",  "Knight",
                                   "Modem",  "Pirate", "Ranger", "Falcon", "Byte",  "Cowboy", "Dragon", "Ghost",
                                   "Surfer", "Viper",  "Jester", "Tiger",  "Sysop", "Baud",   "Pixel",  "Comet",
                                   "Hawk",   "Lynx",   "Otter",  "Bandit", "Nomad", "Sage"};

const char *const Streets[] = {"Oak Street",     "Maple Avenue", "Main Street",     "Cedar Lane",
                               "Elm Street",     "Pine Road",    "Washington Blvd", "Lake Drive",
                               "Hillcrest Road", "Park Place",   "Sunset Blvd",     "River Road",
                               "Church Street",  "Mill Lane",    "Highland Ave",    "Forest Drive"};

// City, state and country are drawn together as one row so that they match, and Canadian selects
// the form of the postal code.
struct Place {
  const char *City, *State, *Country;
  bool Canadian;
};
const Place Places[] = {{"Springfield", "IL", "USA", false},    {"Portland", "OR", "USA", false},
                        {"Austin", "TX", "USA", false},         {"Columbus", "OH", "USA", false},
                        {"Tampa", "FL", "USA", false},          {"Denver", "CO", "USA", false},
                        {"Madison", "WI", "USA", false},        {"Boise", "ID", "USA", false},
                        {"Raleigh", "NC", "USA", false},        {"Albany", "NY", "USA", false},
                        {"Tucson", "AZ", "USA", false},         {"Richmond", "VA", "USA", false},
                        {"Toronto", "Ontario", "Canada", true}, {"Halifax", "Nova Scotia", "Canada", true},
                        {"Calgary", "Alberta", "Canada", true}, {"Winnipeg", "Manitoba", "Canada", true}};

// Repeats serve as weights: 20 comes up in 3 draws of 11, 200 in 1 of 11.
const int16_t Levels[] = {5, 10, 10, 20, 20, 20, 30, 50, 50, 100, 200};
const int16_t Protocols[] = {0, 'Z', 'Z', 'X', 'Y', 'K', 'G'};

// Takes three numbers whatever the format uses; callers pass 0 for the ones left over, which
// snprintf ignores. Text beyond 63 characters would be cut off.
std::string Format(const char *format, int a, int b, int c) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

std::string Date(SampleRandom &random, int firstYear, int lastYear) {
  // Two digits are kept, so 2005 is written as 05. Days stop at 28, which exists in every month.
  int year = random.Between(firstYear, lastYear) % 100;
  return Format("%02d/%02d/%02d", random.Between(1, 12), random.Between(1, 28), year);
}

std::string Upper(const std::string &text) {
  std::string upper = text;
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Draws from make() until the text is new to taken (compared in capitals), then keeps it.
template <typename Make>
std::string Unique(std::unordered_set<std::string> &taken, Make make) {
  // Ends only when make gives something new, so make needs far more possible results than there
  // are users. The set holds the capitals, while the caller gets the text in its own case.
  for (;;) {
    std::string text = make();
    if (taken.insert(Upper(text)).second) return text;
  }
}

// The password is appended to, so the user must come in fresh. The fields are drawn from the
// shared generator one after another, and an added draw changes what follows for a given seed.
void FillDetails(SampleRandom &random, SampleUser &user) {
  const char letters[] = "abcdefghijklmnopqrstuvwxyz";
  int length = random.Between(6, 12);
  for (int i = 0; i < length; ++i) user.Password += letters[random.Below(26)];
  // At most 12 letters and 2 digits, so 14 characters.
  if (random.Chance(30)) user.Password += std::to_string(random.Between(1, 99));
  for (char &c : user.Password) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  user.Address1 = std::to_string(random.Between(1, 9999)) + " " + Pick(random, Streets);
  if (random.Chance(25)) user.Address2 = "Apt " + std::to_string(random.Between(1, 40));
  const Place &place = Places[random.Below(static_cast<int32_t>(sizeof Places / sizeof Places[0]))];
  user.City = place.City;
  user.State = place.State;
  user.Country = place.Country;
  if (place.Canadian) {
    // The 18 letters match the Below(18) draws below; changing the string means changing those
    // too.
    const char *upper = "ABCEGHJKLMNPRSTVXY";
    // Letter, digit, letter, blank, digit, letter, digit. A braced list is evaluated from left to
    // right, so the draws fall in the order written.
    user.ZipCode = {upper[random.Below(18)],
                    static_cast<char>('0' + random.Below(10)),
                    upper[random.Below(18)],
                    ' ',
                    static_cast<char>('0' + random.Below(10)),
                    upper[random.Below(18)],
                    static_cast<char>('0' + random.Below(10))};
  } else {
    user.ZipCode = Format("%05d", random.Between(10000, 99999), 0, 0);
  }
  // The zero padding keeps the length at 12 characters: a last part of 42 is written as 0042.
  user.PhoneNumber = Format("%03d-%03d-", random.Between(201, 989), random.Between(200, 999), 0) +
                     Format("%04d", random.Below(10000), 0, 0);
  user.Birthday = Date(random, 1940, 2005);
  // First calls end in 1999 and last calls begin in 2000, so a user's last call is never before
  // the first. The expiry date is drawn independently and may already be past at the last call.
  user.FirstCallDate = Date(random, 1990, 1999);
  user.ExpireDate = Date(random, 1995, 2030);
  user.LastCall = Date(random, 2000, 2026) + Format(" %02d:%02d", random.Between(0, 23), random.Between(0, 59), 0);
  user.ExpertMode = static_cast<int16_t>(random.Below(3));
  user.SecurityLevel = Levels[random.Below(static_cast<int32_t>(sizeof Levels / sizeof Levels[0]))];
  user.Logons = static_cast<int16_t>(random.Between(1, 2500));
  user.TimeLeftToday = static_cast<int16_t>(random.Between(0, 60));
  user.Protocol = Protocols[random.Below(static_cast<int32_t>(sizeof Protocols / sizeof Protocols[0]))];
  user.CallsToday = static_cast<int16_t>(random.Below(5));
  user.Editor = static_cast<int16_t>(random.Below(3));
  user.InitialChatOff = static_cast<int16_t>(random.Chance(20));
  user.FilesToday = static_cast<int16_t>(random.Below(8));
  user.UploadedFiles = random.Below(400);
  // Built on the uploads, so downloads are never fewer. The maximum is 399 + 1999 = 2398 files,
  // which at 900 KB each is 2158200 and fits easily in 32 bits.
  user.DownloadedFiles = user.UploadedFiles + random.Below(2000);
  user.UploadedKbytes = user.UploadedFiles * random.Between(20, 900);
  user.DownloadedKbytes = user.DownloadedFiles * random.Between(20, 900);
  user.MessagesPosted = random.Below(1500);
  user.KbytesToday = random.Below(3000);
  user.LockedOut = random.Chance(4);
  user.DeleteUser = random.Chance(3);
  user.NoWaitingCheck = random.Chance(10);
}

}  // namespace

std::vector<SampleUser> MakeSampleUsers(int32_t count, uint64_t seed, const std::string &sysopName) {
  // One generator serves all the users in turn and nothing drawn depends on count, so a larger
  // count with the same seed keeps the earlier users and adds more after them.
  SampleRandom random(seed);
  std::vector<SampleUser> users;
  // Names and aliases share one set: a lookup tries the names first and then the aliases,
  // so an alias equal to someone else's name would find the wrong user.
  std::unordered_set<std::string> taken;
  for (int32_t n = 1; n <= count; ++n) {
    SampleUser user;
    if (n == 1) {
      // The set is still empty, so the name is accepted at once; going through Unique reserves it
      // against later names and aliases.
      user.Name = Unique(taken, [&] { return sysopName; });
    } else {
      user.Name = Unique(taken, [&] {
        std::string name = Pick(random, FirstNames);
        // The tables give 72 * 80 = 5760 plain names, too few for 32767 users. An initial, with or
        // without its full stop, multiplies that by 52, so large installations use one nine times
        // in ten and seldom have to redraw.
        if (random.Chance(n > 2000 ? 90 : 30)) {
          name += ' ';
          name += static_cast<char>('A' + random.Below(26));
          if (random.Chance(50)) name += '.';
        }
        return name + " " + Pick(random, LastNames);
      });
    }
    user.Alias = Unique(taken, [&] {
      std::string alias =
          std::string(Pick(random, AliasWords1)) + (random.Chance(40) ? " " : "") + Pick(random, AliasWords2);
      // Two words, with or without the blank, make 30 * 30 * 2 = 1800 aliases, so from user 301 on
      // a number is always added to keep clashes rare.
      if (n > 300 || random.Chance(25)) alias += std::to_string(random.Between(1, 9999));
      return alias;
    });
    FillDetails(random, user);
    // Must follow FillDetails, which would otherwise overwrite these values with drawn ones. 255
    // lies above the 200 that is the most an ordinary user can draw.
    if (n == 1) {
      user.SecurityLevel = 255;
      user.LockedOut = user.DeleteUser = false;
    }
    users.push_back(user);
  }
  return users;
}
