// The set-up check's findings on the configuration and what it names: every setting as
// read, contradictions, the data files as found on disk with their sizes and locks, the
// audit file and the directory reports go to, and who the door lets in.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/config.h"
#include "app/setup_check.h"
#include "app/setup_parts.h"
#include "bbsdata/fileio.h"
#include "bbsdata/startfiles.h"
#include "door/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/setup_probe.h"

namespace {

// Node1 is cut to the 80 characters the buffer holds. ReportDataSet therefore compares the path
// lengths with the limit first, and returns before it calls this for a directory that is too long.
std::string DataPath(const ConfigurationRead &read, const char *name) {
  char directory[81], path[81];
  std::snprintf(directory, sizeof directory, "%s", read.Text(Setting::Node1));
  TBMakePathName(path, directory, name);
  return path;
}

// PlatformAmbiguousNames is asked without a path, so the callers use this straight after the
// PlatformPathFacts call that gave ENOTUNIQ, with no other lookup in between.
std::string Ambiguous(const std::string &written) {
  return written + " matches " + PlatformAmbiguousNames() + ", which differ only in case: rename all but one";
}

// Adds exactly one finding for the file, the first that applies: ambiguous name, missing, wrong
// kind, no access, too few records, a torn end, an unexpected count, and only then ok. Moving a
// test changes which problem is told.
void ReportDataFile(const ConfigurationRead &read, const StartFile &row, SetupReport &report) {
  const char *area = "data";
  std::string written = DataPath(read, row.name);
  PathFacts f = PlatformPathFacts(written.c_str());
  if (f.error == ENOTUNIQ) {
    report.Fail(area, Ambiguous(written));
    return;
  }
  if (!f.exists) {
    // The door creates it where it looks for it: in a directory it may write to.
    std::string where = f.path.substr(0, f.path.find_last_of('/') + 1);
    // For "/bbs/MWORK/USERS.DAT" the directory is "/bbs/MWORK/". A path without a slash gives
    // npos, and npos + 1 wraps to 0, so the substring is empty and the current directory is looked
    // at instead.
    PathFacts parent = PlatformPathFacts(where.empty() ? "." : where.c_str());
    // A file that must hold a record fails even where the directory is writable, because creating
    // it empty would still leave it without one.
    if (row.needs_a_record) {
      report.Fail(area, f.path + " is missing: the door would stop with \"Possibly Corrupted Data File: " + written +
                            "\"; check " + SettingKey(Setting::Node1));
    } else if (!parent.directory || !parent.writable) {
      report.Fail(area, f.path +
                            " is missing and its directory is missing or not writable: the door would stop with "
                            "\"Unable to open: " +
                            f.path + "\"");
    } else {
      report.Warn(area, f.path + " is missing: the door would create it empty; check " + SettingKey(Setting::Node1) +
                            " if the BBS has it");
    }
    return;
  }
  if (!f.regular) {
    report.Fail(area, f.path + " is not a regular file");
    return;
  }
  // Whole records and the bytes left over: with 100-byte records a file of 250 bytes has 2 records
  // and 50 bytes over. The torn end is not counted as a record. The record size must not be 0.
  int64_t records = f.size / static_cast<int64_t>(row.record);
  int64_t over = f.size % static_cast<int64_t>(row.record);
  std::string sized = f.path + ": " + std::to_string(f.size) + " bytes, " + std::to_string(records) +
                      (records == 1 ? " record of " : " records of ") +
                      std::to_string(static_cast<long long>(row.record));
  if (!f.readable || !f.writable) {
    // Only one missing right is named, and reading goes first: a file that can be neither read nor
    // written is told as not readable.
    report.Fail(area, sized + "; not " + (f.readable ? "writable" : "readable") +
                          " for the user the door runs as: Unable to open");
  } else if (row.needs_a_record && records < 1) {
    // A file shorter than one record lands here too, not under the torn ones below, because its
    // count rounds down to 0.
    report.Fail(area, sized + ": the door would stop with \"Possibly Corrupted Data File: " + written + "\"");
  } else if (over != 0) {
    report.Warn(area, sized + " and " + std::to_string(over) +
                          " bytes more: the last record is torn (a program stopped while writing it?); "
                          "fernwick-admin check says more");
  } else if (row.exact_records != 0 && records != 0 && records != row.exact_records) {
    // An exact_records of 0 means no particular count is expected. An empty file is not warned
    // about here either: it goes on to the ok line with 0 records.
    report.Warn(area, sized + ", expected " + std::to_string(row.exact_records) + ": fernwick-admin check says more");
  } else {
    report.Ok(area, sized);
  }
}

// The range is in bytes from the start of the file. The answer holds only for the moment of the
// probe, and a held lock is a warning, so it does not change the verdict.
void ReportLock(const std::string &file, const std::string &what, int64_t start, int64_t length, SetupReport &report) {
  LockFacts lock = PlatformProbeLock(file.c_str(), start, length);
  if (!lock.probed) return;  // a missing file is told among the data files
  if (lock.free) {
    report.Ok("locks", what + " can be locked now");
    return;
  }
  // A pid of 0 or less means the holder could not be named, and the text then speaks of another
  // program.
  std::string holder = lock.holder.pid > 0 ? "process " + std::to_string(lock.holder.pid) : "another program";
  if (!lock.holder.kind.empty()) holder += " (" + lock.holder.kind + ")";
  report.Warn("locks", what + " is held by " + holder + ": the door waits up to a minute for it, then stops");
}

// Makes one finding for the whole data set from the locks on all the start files. Unlike
// ReportLock, which asks about one byte range, it looks at what kinds of lock are there.
void ReportLockKinds(const ConfigurationRead &read, SetupReport &report) {
  std::string seen;
  bool whole_file = false;
  for (const StartFile &row : kStartFiles) {
    std::string path = DataPath(read, row.name);
    for (const LockHolder &holder : PlatformLocksOn(path.c_str())) {
      std::string entry = holder.kind + (holder.pid > 0 ? " by process " + std::to_string(holder.pid) : "");
      if (seen.find(entry) == std::string::npos) seen += (seen.empty() ? "" : ", ") + entry;
      // Once set this stays set, so a single FLOCK holder on one of the files is enough to turn
      // the finding into a warning.
      whole_file = whole_file || holder.kind == "FLOCK";
    }
  }
  if (seen.empty()) {
    report.Ok("locks", "no other program holds a lock on the data set now");
  } else if (whole_file) {
    report.Warn("locks", "locks on the data set now: " + seen +
                             "; FLOCK locks do not keep out this door's record locks (nor it theirs)");
  } else {
    report.Ok("locks",
              "locks on the data set now: " + seen + " (these and the door's record locks exclude each other)");
  }
}

// A file the door appends to or writes by a name the sysop gives: where it would go.
void ReportWritablePlace(const char *area, const std::string &written, bool directory, SetupReport &report) {
  // Gives one finding, and nothing worse than a warning except for an ambiguous name. The
  // directory flag says which kind the place must be, and also whether a missing one is
  // acceptable: a file can be created, a directory cannot.
  PathFacts f = PlatformPathFacts(written.c_str());
  std::string place = f.path.empty() ? written : f.path;
  if (f.error == ENOTUNIQ) {
    report.Fail(area, Ambiguous(written));
    return;
  }
  // The door opens only a regular file (or /dev/null) there, never a FIFO or a device.
  bool right_kind = directory ? f.directory : f.regular || place == "/dev/null";
  // A place that does not exist is not of the wrong kind; it is dealt with further down. /dev/null
  // is let through by its name because it is a device and so not a regular file.
  if (f.exists && !right_kind) {
    report.Warn(area, place + (directory ? " is not a directory" : " is not a regular file") +
                          ": the door will not write there");
    return;
  }
  if (f.exists && !f.writable) {
    report.Warn(area, place + " is not writable for the user the door runs as");
    return;
  }
  if (!f.exists && directory) {
    report.Warn(area, place + " does not exist, and the door makes no directory: nothing can be written there");
    return;
  }
  // An existing place is asked about itself, a missing file through its directory:
  // "/var/log/trail.txt" gives "/var/log/", and a bare "trail.txt" gives an empty string, replaced
  // by the current directory.
  std::string where = f.exists ? place : place.substr(0, place.find_last_of('/') + 1);
  if (where.empty()) where = ".";
  FileSystemFacts fs = PlatformFileSystemFacts(f.exists ? place.c_str() : where.c_str());
  std::string on = fs.known ? " (on " + fs.name + ")" : "";
  if (!f.exists) {
    // Only a missing file gets this far, as a missing directory has returned above. Creating the
    // file takes a directory that exists and can be written to.
    PathFacts parent = PlatformPathFacts(where.c_str());
    if (!parent.directory || !parent.writable) {
      report.Warn(area, place + " does not exist and cannot be created: its directory is missing or not writable");
      return;
    }
  }
  std::string text = place + (f.exists ? " is writable" : " will be created") + on;
  if (fs.network) {
    // locks_tried is looked at first, because locks_work says nothing when no lock was tried.
    std::string locks = !fs.locks_tried ? "whether byte-range locks work there was not tried"
                        : fs.locks_work ? "its byte-range locks work"
                                        : "its byte-range locks do NOT work";
    report.Warn(area, text + ": a network file system; " + locks);
  } else {
    report.Ok(area, text);
  }
}

// Depends on neither NODE1= nor the data files, so ReportDataSet calls it on its early return as
// well. Without an audit setting there is no audit finding; without a report directory the current
// one is examined.
void ReportOutputPlaces(const ConfigurationRead &read, SetupReport &report) {
  if (*read.Text(Setting::Audit)) ReportWritablePlace("audit", read.Text(Setting::Audit), false, report);
  const char *report_directory = read.Text(Setting::ReportDir);
  char here[256] = ".";
  PlatformCurrentDirectory(here, sizeof here);
  ReportWritablePlace("reports", *report_directory ? report_directory : here, true, report);
}

}  // namespace

void ReportConfiguration(const char *path, const ConfigurationRead &read, const StartFacts *facts,
                         SetupReport &report) {
  const char *area = "config";
  for (int i = 0; i < kFixedConfigLines; ++i) {
    // Each missing fixed line gets a FAIL of its own, so a file that ends early shows all it lacks
    // at once.
    if (static_cast<size_t>(i) < read.fixed.size()) {
      report.Ok(area, std::string("line ") + std::to_string(i + 1) + ", " + kFixedLineLabels[i] + ": \"" +
                          read.fixed[i] + "\"");
    } else {
      report.Fail(area, std::string(path) + " ends before line " + std::to_string(i + 1) +
                            ": Missing something, was expecting " + kFixedLineLabels[i] + ".");
    }
  }
  // With no first line this test is skipped, since the loop above has already failed it as
  // missing.
  if (!read.fixed.empty() && !TakesBbsType(read.fixed[0])) {
    report.Fail(area, "This program only works with TRIBBS systems and door files! (line 1 must be TRIBBS or DOOR32)");
  }
  // A line per setting, then one per line no key starts: those are what the door ignores.
  std::vector<std::string> settings = SettingsValueLines(read);
  // The mark comes from the position alone: the first kSettingCount entries are the settings, and
  // from index kSettingCount on they are ignored lines. The order SettingsValueLines returns them
  // in must stay that way.
  for (size_t i = 0; i < settings.size(); ++i) {
    report.Add(i < kSettingCount ? FindingMark::Ok : FindingMark::Warn, area, settings[i]);
  }
  // Both sides become a yes or no, and the finding is made when they differ: CONF=5 without MESS=
  // fails, and so does MESS= with CONF=0, as 0 counts as not given.
  if ((read.Number(Setting::Conf) != 0) != (read.Text(Setting::Mess)[0] != '\0')) {
    report.Fail(area, "You must supply both or niether of the MESS and CONF options");
  }
  const char *audit = read.Text(Setting::Audit);
  // Either slash at the start counts as a full path. An empty setting means no audit file and
  // gives no warning.
  if (*audit && *audit != '/' && *audit != '\\') {
    report.Warn(area, SettingKey(Setting::Audit) + audit +
                          " is not a full path: the trail lands in whatever directory the door is started in");
  }
  // This needs the start-up's facts, so it is left out when the start-up could not be replayed. A
  // socket handed over by the host also rules the warning out.
  if (facts != nullptr && read.Yes(Setting::Stdio) && facts->serial_port != 0 && facts->host.socket < 0) {
    report.Warn(area, SettingKey(Setting::Stdio) + "Y, yet the drop file names COM" +
                          std::to_string(facts->serial_port) +
                          ": the caller is taken from standard I/O, not the COM port");
  }
}

void ReportDataSet(const ConfigurationRead &read, SetupReport &report) {
  const char *node1 = read.Text(Setting::Node1);
  // Without NODE1= the data files' paths start at the root directory (TBMakePathName).
  PathFacts directory = PlatformPathFacts(*node1 ? node1 : "\\");
  if (directory.error == ENOTUNIQ) {
    report.Fail("data", Ambiguous(node1));
  } else if (!directory.directory) {
    // The check goes on after this FAIL, so the files that cannot be found because of it are
    // listed as well.
    report.Fail("data", SettingKey(Setting::Node1) + node1 + ": no such directory");
  } else {
    report.Ok("data", std::string("node 1's directory: ") + directory.path +
                          (*node1 ? "" : " (" + SettingKey(Setting::Node1) + " not given: the root directory)"));
  }
  // The door stops at the first data file whose path NODE1= makes too long for it.
  for (const StartFile &row : kStartFiles) {
    if (TBPathNameLength(node1, row.name) <= kDosPathLength) continue;
    report.Fail("data", SettingKey(Setting::Node1) + node1 +
                            " is too long: the door would stop with \"Path longer than " +
                            std::to_string(kDosPathLength) + " characters\" at " + row.name);
    // The first name that is too long ends the data set's part: the later findings are built on
    // paths from the same directory. The output places have paths of their own and are still told.
    ReportOutputPlaces(read, report);
    return;
  }
  for (const StartFile &row : kStartFiles) ReportDataFile(read, row, report);
  int16_t conference = static_cast<int16_t>(read.Number(Setting::Conf));
  if (conference != 0) {
    char name[32];
    for (const char *extension : {"HDR", "TXT"}) {
      // The number is padded to four digits: conference 7 gives MWORK\M0007.HDR and
      // MWORK\M0007.TXT.
      std::snprintf(name, sizeof name, "MWORK\\M%04d.%s", conference, extension);
      PathFacts f = PlatformPathFacts(DataPath(read, name).c_str());
      if (!f.exists) report.Warn("data", f.path + " is missing: the first welcome message creates it");
      else
        report.Ok("data",
                  f.path + ": " + std::to_string(f.size) + " bytes (conference " + std::to_string(conference) + ")");
    }
  }
  const char *message = read.Text(Setting::Mess);
  if (*message) {
    PathFacts f = PlatformPathFacts(message);
    // Only a warning, because an unreadable text costs the welcome message and does not keep the
    // door from starting.
    if (!f.exists || !f.regular || !f.readable) {
      report.Warn("data",
                  SettingKey(Setting::Mess) + message + " cannot be read: validation would post no welcome message");
    } else {
      report.Ok("data", SettingKey(Setting::Mess) + f.path + ": " + std::to_string(f.size) + " bytes of welcome text");
    }
  }
  PathFacts display = PlatformPathFacts(DataPath(read, "DISPLAY").c_str());
  if (!display.directory || !display.writable) {
    report.Warn("data", (display.path.empty() ? DataPath(read, "DISPLAY") : display.path) +
                            " is no writable directory: usergrams cannot be sent");
  }

  std::string users = DataPath(read, "MWORK\\USERS.DAT");
  // Record 1 starts at byte 0 and is one USERSDATA long, the same range SaveUserQuietly holds when
  // it saves user 1.
  ReportLock(users, "USERS.DAT's record 1", 0, sizeof(USERSDATA), report);
  for (const char *index : {"MWORK\\USERS.IDX", "MWORK\\ALIAS.IDX"}) {
    // The change byte is the single byte right after the kIndexSlots entries, so the offset
    // follows both the slot count and the entry size. Adding 6 to the name skips "MWORK\" and
    // leaves "USERS.IDX" for the report.
    ReportLock(DataPath(read, index), std::string(index + 6) + "'s change byte",
               static_cast<int64_t>(kIndexSlots) * static_cast<int64_t>(sizeof(USERSINDEX)), 1, report);
  }
  ReportLockKinds(read, report);

  ReportOutputPlaces(read, report);
}

// Adds warnings and ok lines but no FAIL, so who gets in does not alter the verdict.
void ReportAccess(const ConfigurationRead &read, const StartFacts *facts, SetupReport &report) {
  // Standard I/O or a socket in the facts shows a host. When the facts are null, a first line of
  // DOOR32 still does.
  bool host = (facts != nullptr && (facts->host.stdio || facts->host.socket >= 0)) ||
              (!read.fixed.empty() && read.fixed[0] == "DOOR32");
  int32_t min_level = read.Number(Setting::MinLevel), sysop_level = read.Number(Setting::SysopLevel);
  if (host && min_level <= 0) {
    report.Warn("access",
                "started by a host and no MINLEVEL=: any caller the host lets into this door can edit every "
                "user; set MINLEVEL= and restrict the door's menu entry with the host's own access rule");
  } else if (host) {
    report.Ok("access", "callers below level " + std::to_string(min_level) + " are turned away (MINLEVEL=)");
  } else {
    report.Ok("access", "started by the BBS for a caller it chose, or by the sysop at the console");
  }
  // The line about this caller needs the replayed facts and a baud other than 0.
  if (facts != nullptr && facts->baud != 0) {
    // A limit of 0 or less is no limit, and a level equal to the limit passes. With MINLEVEL=50
    // and SYSOPLEVEL=100, level 40 is turned away, 50 is a co-sysop and 100 the sysop. Being
    // turned away is tested first, so it wins when both limits apply.
    bool turned_away = min_level > 0 && facts->level < min_level;
    bool co_sysop = sysop_level > 0 && facts->level < sysop_level;
    report.Ok("access", "this caller, level " + std::to_string(facts->level) + ", would be " +
                            (turned_away ? "turned away"
                             : co_sysop  ? "a co-sysop (SYSOPLEVEL=)"
                                         : "the sysop"));
  }
}
