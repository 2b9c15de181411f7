// make bench: the benchmark table. Runs the benchmark programs beside it one after the
// other in one go (each as a child, runner.h) and prints one Markdown table: every figure
// with its baseline, both measured by the same program in the same run, and their ratio.
// The load average before and after goes with it: the figures move with the machine's load.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/table/runner.h"

namespace {

// One finished line of the output, held as text: the units and decimals are settled before a row
// is stored. The first four cells pass through `Escape` when printed; `ratio` does not, since it
// holds only a formatted number or a dash and so no column separator.
struct Row {
  std::string measurement, figure, baseline, baseline_figure, ratio;
};

// Collects what the row functions produce, in the order they are called. A measurement that fails
// goes into both lists: as a row, so the reader sees the gap, and as a problem, which `main`
// prints to standard error and turns into exit status 1.
struct Table {
  std::vector<Row> rows;
  std::vector<std::string> problems;

  // The figures arrive as text because their units differ from row to row; the ratio arrives as a
  // number so that `Ratio` alone decides how it looks and what stands for one that cannot be
  // formed.
  void Add(const std::string &measurement, const std::string &figure, const std::string &baseline,
           const std::string &baseline_figure, double ratio);
  void Missing(const std::string &measurement, const std::string &why);
};

// `format` must take exactly one double, so a text with two values is joined from two calls.
// Anything beyond 63 characters is cut off by `snprintf`, which bounds the words a format may
// carry around its number.
std::string Format(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Three significant digits, without an exponent from 0.0001 up.
std::string Digits(double value) {
  // The size picks the decimals: 123.4 gives "123", 12.34 gives "12.3", 1.234 gives "1.23" and
  // 0.01234 gives "0.0123". The choice is made before rounding, so 9.996 comes out as "10.00", and
  // from 1000 up the whole integer part is kept: 12345 stays "12345".
  double size = std::fabs(value);
  return Format(size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : size >= 1 ? "%.2f" : "%.3g", value);
}

std::string Duration(double seconds) {
  if (seconds >= 1) return Digits(seconds) + " s";
  if (seconds >= 1e-3) return Digits(seconds * 1e3) + " ms";
  return Digits(seconds * 1e6) + " µs";
}

// A baseline of zero makes the division infinite, or not a number when the figure is zero too.
// Either is shown as a dash, and unlike a missing figure it adds no problem.
std::string Ratio(double ratio) { return std::isfinite(ratio) ? Digits(ratio) + " ×" : "—"; }

void Table::Add(const std::string &measurement, const std::string &figure, const std::string &baseline,
                const std::string &baseline_figure, double ratio) {
  rows.push_back({measurement, figure, baseline, baseline_figure, Ratio(ratio)});
}

// Keeps the row in its place with empty baseline cells, so the rest of the table reads the same
// whether or not this measurement worked.
void Table::Missing(const std::string &measurement, const std::string &why) {
  rows.push_back({measurement, "not measured: " + why, "", "", "—"});
  problems.push_back(measurement + ": " + why);
}

// The factor that turns a time in the given unit into seconds. "s" has no branch of its own: it
// falls through to 1, as does any text not listed.
double UnitSeconds(const std::string &unit) {
  if (unit == "ns") return 1e-9;
  if (unit == "us") return 1e-6;
  if (unit == "ms") return 1e-3;
  return 1;
}

// Looks figures up in one program's runs; the first thing missing is kept as the reason.
struct Figures {
  // Keeps a reference, not a copy, so the `ProgramResult` must outlive this object. The row
  // functions make one for each row, which keeps the reason in `why` tied to the row it explains.
  explicit Figures(const ProgramResult &program) : result(program) {}
  const ProgramResult &result;
  // Stays empty until a lookup fails. The row functions do all their lookups before testing them,
  // so several may fail; the first reason is the one shown.
  std::string why;

  // Tests from the widest failure to the narrowest: the program, the run, the run's own error,
  // then the key. So when a program fails as a whole, the row gives that cause and not the absence
  // of one run.
  std::optional<double> Number(const std::string &run_prefix, const std::string &key) {
    if (!result.problem.empty()) return Fail(result.problem);
    // The match is by prefix and the first run wins. "BM_AdminCheck" also fits
    // "BM_AdminCheckFloor", and "BM_AdminExport" fits "BM_AdminExportJson", so with such names the
    // order of the runs in the program's output decides which one is read.
    const BenchmarkRun *run = result.Find(run_prefix);
    if (!run) return Fail(run_prefix + " did not run");
    if (!run->error.empty()) return Fail(run_prefix + ": " + run->error);
    auto found = run->numbers.find(key);
    if (found == run->numbers.end()) return Fail(run_prefix + " has no " + key);
    return found->second;
  }
  // real_time of one iteration, in seconds.
  std::optional<double> Seconds(const std::string &run_prefix) {
    std::optional<double> time = Number(run_prefix, "real_time");
    if (!time) return time;
    // `Find` cannot give null here: `Number` has just succeeded with the same prefix on the same
    // result. A real_time of 250 with the unit "us" gives 250 × 1e-6 = 0.00025 s.
    return *time * UnitSeconds(result.Find(run_prefix)->time_unit);
  }
  // Returns the empty optional itself, so that a lookup can record its reason and leave in one
  // statement.
  std::optional<double> Fail(const std::string &reason) {
    if (why.empty()) why = reason;
    return std::nullopt;
  }
};

// Turns a time per record into the time of a whole scan. The row texts spell the same number out,
// so a change here has to be made in them as well.
constexpr int kUsers = 32767;
// 80 × 25 cells of two bytes each, 4000 bytes: the yardstick for the rows that count terminal
// bytes of a whole screen.
constexpr double kVideoBytes = 80 * 25 * 2;
constexpr const char *kVideoMemory = "the PC's video memory of 80 × 25 cells (character and attribute)";

void RecordReadRows(const ProgramResult &result, Table &table) {
  Figures f(result);
  const char *run = "BM_UsersDatScan/IsShare:1";
  auto scan = f.Number(run, "datafile_ns_per_record"), bare = f.Number(run, "pread_ns_per_record");
  auto ratio = f.Number(run, "ratio");
  const char *what =
      "Full scan of 32767 users through `DATAFILE<USERSDATA>::Read` (record locks, `Length()` per record)";
  if (!scan || !bare || !ratio) return table.Missing(what, f.why);
  // The runs report nanoseconds a record, shown both as a whole scan and per record: 2000 ns gives
  // 2000 × 1e-9 × 32767 = 0.0655 s, printed as "65.5 ms (2.00 µs a record)".
  table.Add(what, Duration(*scan * 1e-9 * kUsers) + " (" + Digits(*scan / 1e3) + " µs a record)",
            "bare `pread` loop over the same 1024-byte records",
            Duration(*bare * 1e-9 * kUsers) + " (" + Digits(*bare / 1e3) + " µs a record)", *ratio);
  // This row forms its ratio here from the two times, where the row above takes the one its run
  // reported.
  Figures c(result);
  const char *chunked = "BM_ChunkedScan/Records:0";
  auto pass = c.Number(chunked, "chunked_ns_per_record"), pread = c.Number(chunked, "pread_ns_per_record");
  const char *pass_what =
      "The same scan through `RecordChunks` (chunks under one shared lock each, `Length()` per chunk)";
  if (!pass || !pread) return table.Missing(pass_what, c.why);
  table.Add(pass_what, Duration(*pass * 1e-9 * kUsers) + " (" + Digits(*pass / 1e3) + " µs a record)",
            "bare `pread` loop over the same 1024-byte records",
            Duration(*pread * 1e-9 * kUsers) + " (" + Digits(*pread / 1e3) + " µs a record)", *pass / *pread);
}

// A row of two times in milliseconds of one run, the figure's against its baseline's.
void MillisecondsRow(const ProgramResult &result, Table &table, const char *run, const char *what, const char *key,
                     const char *baseline, const char *baseline_key) {
  Figures f(result);
  auto figure = f.Number(run, key), base = f.Number(run, baseline_key);
  if (!figure || !base) return table.Missing(what, f.why);
  // `Duration` wants seconds, hence the division by 1e3. The ratio can use the raw milliseconds
  // because the unit cancels: 450 against 300 prints "450 ms", "300 ms" and "1.50 ×".
  table.Add(what, Duration(*figure / 1e3), baseline, Duration(*base / 1e3), *figure / *base);
}

// Each row here stands alone: the blocks have their own `Figures` and use if and else without
// returning, so a missing figure costs only the rows that need it. Only the last row returns
// early, as nothing follows it.
void ScanRows(const ProgramResult &result, Table &table) {
  const char *scan_run = "BM_ScanToTheLastUser";
  {
    Figures f(result);
    auto scan = f.Number(scan_run, "scan_ms"), bare = f.Number(scan_run, "bare_read_loop_ms");
    auto ratio = f.Number(scan_run, "ratio");
    const char *what = "Search key to the editor's screen for the last of 32767 users (name search, local door)";
    if (!scan || !bare || !ratio) table.Missing(what, f.why);
    else
      table.Add(what, Duration(*scan / 1e3), "the record layer's read loop over the same file", Duration(*bare / 1e3),
                *ratio);
  }
  const char *bare = "the bare floor: a C loop doing a `pread` of every record, no locks";
  // The figure scan_ms is set against several baselines, one row for each. If it is absent, four
  // rows of this function report it, the one that uses it as a baseline included.
  MillisecondsRow(result, table, scan_run, "The same scan to the last user, local door", "scan_ms", bare,
                  "bare_floor_ms");
  MillisecondsRow(result, table, scan_run, "The same scan to the last user, local door", "scan_ms",
                  "a C loop reading the file in 64 KB `pread`s, no locks (the fewest calls)", "block_floor_ms");
  const char *floor = "the locked floor: a C loop doing length, lock, read and unlock per record";
  const char *caller_scan = "The same scan with a caller on a pseudo-terminal as COM1";
  MillisecondsRow(result, table, scan_run, caller_scan, "caller_scan_ms", floor, "locked_floor_ms");
  MillisecondsRow(result, table, scan_run, caller_scan, "caller_scan_ms", "the same scan locally", "scan_ms");
  MillisecondsRow(result, table, scan_run, caller_scan, "caller_scan_ms", bare, "bare_floor_ms");
  {
    Figures f(result);
    // The ratio divides by 4 because the locked floor makes four calls a record: length, lock,
    // read and unlock. Six calls a record would print as "1.50 ×". The byte count is shown for
    // information and does not enter the ratio.
    auto calls = f.Number(scan_run, "caller_calls_per_record"), bytes = f.Number(scan_run, "caller_bytes");
    const char *what =
        "System calls a record of that scan with a caller (file layer and line, the spinner's bytes included)";
    if (!calls || !bytes) table.Missing(what, f.why);
    else
      table.Add(what, Digits(*calls) + " (" + Format("%.0f", *bytes) + " bytes to the caller)",
                "the locked floor's length, lock, read and unlock", "4", *calls / 4);
  }
  const char *dump_run = "BM_DumpEveryUser";
  MillisecondsRow(result, table, dump_run, "Dump of 32767 users to a report file (every user matched, local door)",
                  "dump_ms", "a C loop reading each record under its lock and writing the same line with `fprintf`",
                  "locked_loop_ms");
  MillisecondsRow(result, table, dump_run, "The same dump to a report file, local door", "dump_ms",
                  "a C loop doing a `pread` of every record (no locks) and writing the same line with `fprintf`",
                  "bare_loop_ms");
  {
    Figures f(result);
    // The local dump serves as the baseline, and both times come from the same run. The bytes and
    // line calls only describe the figure, yet the row is given up if either is absent, since its
    // text could not be completed.
    auto caller = f.Number(dump_run, "caller_dump_ms"), local = f.Number(dump_run, "dump_ms");
    auto bytes = f.Number(dump_run, "caller_bytes"), calls = f.Number(dump_run, "caller_line_calls");
    const char *what = "The same dump with a caller on a pseudo-terminal as COM1";
    if (!caller || !local || !bytes || !calls) table.Missing(what, f.why);
    else
      table.Add(what,
                Duration(*caller / 1e3) + " (" + Digits(*bytes / 1e6) + " MB to the caller in " +
                    Format("%.0f", *calls) + " line calls)",
                "the same dump locally", Duration(*local / 1e3), *caller / *local);
  }
  // The socket and pseudo-terminal times are keys of one and the same run, so if that run fails,
  // all four rows built from it are marked as not measured.
  const char *socket_run = "BM_CallerOnASocket";
  const char *pty_caller = "the same with the caller on a pseudo-terminal as COM1";
  const char *scan_1000 = "Scan of 1,000 users to the editor's screen, caller on a TCP socket (telnet)";
  MillisecondsRow(result, table, socket_run, scan_1000, "socket_scan_1000_ms", pty_caller, "pty_scan_1000_ms");
  MillisecondsRow(result, table, socket_run, scan_1000, "socket_scan_1000_ms",
                  "the same, the host having set TCP_NODELAY on the socket", "nodelay_socket_scan_1000_ms");
  MillisecondsRow(result, table, socket_run, "Scan to the last of 32767 users, caller on a TCP socket",
                  "socket_scan_ms", pty_caller, "pty_scan_ms");
  MillisecondsRow(result, table, socket_run, "Dump of 32767 users, caller on a TCP socket", "socket_dump_ms",
                  pty_caller, "pty_dump_ms");
  Figures f(result);
  const char *editor_run = "BM_EditorScreenToACaller";
  auto calls = f.Number(editor_run, "system_calls"), bytes = f.Number(editor_run, "caller_bytes");
  const char *what = "System calls for one editor screen to a caller (drawn, then left with Esc)";
  if (!calls || !bytes) return table.Missing(what, f.why);
  // Rounds up, since a partly filled block still needs a write: 10000 bytes are 3 blocks, and 12
  // calls for them give 12 / 3, "4.00 ×". With no bytes at all the divisor is 0 and `Ratio` shows
  // a dash.
  double blocks = std::ceil(*bytes / 4096);
  table.Add(what, Format("%.0f", *calls), "its " + Format("%.0f", *bytes) + " bytes in 4 KB blocks",
            Format("%.0f", blocks) + (blocks == 1 ? " write" : " writes"), *calls / blocks);
}

// Sets the admin tool's commands first against a plain read of their files, then against an
// in-process floor doing the same work, and ends with the rows for `set` and for peak memory. Rows
// inside the loops do not return on failure, so one failed command leaves the others standing.
void AdminRows(const ProgramResult &result, Table &table) {
  struct Command {
    const char *run, *figure, *what, *baseline;
  };
  // A new command needs only an entry here, provided its run reports "read_once_ms" and "ratio"
  // under those names; only the key of the command's own time varies. `main` must also have a
  // filter that lets the run through.
  const Command commands[] = {
      {"BM_AdminCheck", "check_ms",
       "`fernwick-admin check` of 32767 users (indexes, matrices, message base), a whole run",
       "every file it reads read once into memory"},
      {"BM_AdminRepairDryRun", "repair_ms",
       "`fernwick-admin repair-index --dry-run` of 32767 users (nothing to repair), a whole run",
       "USERS.DAT and both indexes read once into memory"},
      {"BM_AdminExport", "export_ms", "`fernwick-admin export --format csv` of 32767 users to a file, a whole run",
       "USERS.DAT read once into memory"},
      {"BM_AdminExportJson", "export_ms", "`fernwick-admin export --format json` of 32767 users to a file, a whole run",
       "USERS.DAT read once into memory"},
  };
  for (const Command &c : commands) {
    Figures f(result);
    auto command = f.Number(c.run, c.figure), once = f.Number(c.run, "read_once_ms"), ratio = f.Number(c.run, "ratio");
    if (!command || !once || !ratio) table.Missing(c.what, f.why);
    else table.Add(c.what, Duration(*command / 1e3), c.baseline, Duration(*once / 1e3), *ratio);
  }
  struct Floor {
    const char *run, *figure, *floor_run, *what, *floor;
  };
  // These floors are benchmarks of their own, so their time is the run's real_time and not a
  // counter, and the entry names two runs.
  const Floor floors[] = {
      {"BM_AdminCheck", "check_ms", "BM_AdminCheckFloor", "The same `fernwick-admin check`, beside its floor",
       "each file in one read, no locks, the tool's own index checks on them and the matrix's bound "
       "(the message base left out), in-process"},
      {"BM_AdminRepairDryRun", "repair_ms", "BM_AdminRepairDryRunFloor",
       "The same `repair-index --dry-run`, beside its floor",
       "USERS.DAT and both indexes each in one read, no locks, the tool's own planning of the slot changes on them, "
       "in-process"},
  };
  for (const Floor &c : floors) {
    Figures f(result);
    // The two come in different units: the command in milliseconds, the floor in seconds. Hence
    // the extra division by 1e3 in the ratio: 500 ms against 0.2 s is 0.5 / 0.2, "2.50 ×".
    auto command = f.Number(c.run, c.figure), floor = f.Seconds(c.floor_run);
    if (!command || !floor) table.Missing(c.what, f.why);
    else table.Add(c.what, Duration(*command / 1e3), c.floor, Duration(*floor), *command / 1e3 / *floor);
  }
  for (const char *run : {"BM_AdminExport", "BM_AdminExportJson"}) {
    Figures e(result);
    auto command = e.Number(run, "export_ms"), floor = e.Number(run, "floor_ms");
    // The run's name is made a `std::string` before the comparison because `==` on two C strings
    // would compare their addresses and not their characters.
    std::string what = std::string("The same `export --format ") +
                       (std::string(run) == "BM_AdminExport" ? "csv" : "json") + "`, beside its floor";
    if (!command || !floor) table.Missing(what, e.why);
    else
      table.Add(what, Duration(*command / 1e3),
                "the same rows (the tool's writer) from one read of USERS.DAT, no locks, in-process",
                Duration(*floor / 1e3), *command / *floor);
  }
  Figures sets(result);
  const char *set_what = "`fernwick-admin set` of one field in 32767 users, each saved and audited, a whole run";
  // The baseline here is an export of the same users, measured within the same run, and not a
  // floor.
  auto set = sets.Number("BM_AdminSetEveryUser", "set_ms"), exported = sets.Number("BM_AdminSetEveryUser", "export_ms"),
       set_ratio = sets.Number("BM_AdminSetEveryUser", "ratio");
  if (!set || !exported || !set_ratio) table.Missing(set_what, sets.why);
  else table.Add(set_what, Duration(*set / 1e3), "an export of the same users", Duration(*exported / 1e3), *set_ratio);
  Figures f(result);
  auto peak = f.Number("BM_AdminCheck", "peak_kb");
  const char *what = "Peak memory (`ru_maxrss`) of `fernwick-admin check` of 32767 users";
  if (!peak) return table.Missing(what, f.why);
  // The baseline is a fixed target and not a measurement: 16 × 1024 = 16384 KB. A ratio up to 1
  // means the target is met; a peak of 8192 KB prints "0.5 ×". Exceeding it does not change the
  // exit status.
  table.Add(what, Format("%.0f KB", *peak), "the target: 16 MB", "16384 KB", *peak / 16384);
}

// All three rows share one baseline, the time of "BM_OneSlotRead", so a failure of that run leaves
// none of them measured. The loop goes on after a missing figure, so each row reports its own
// reason.
void IndexRows(const ProgramResult &result, Table &table) {
  struct Probe {
    const char *run, *what, *probes;
  } probes[] = {
      {"BM_SearchPresent", "`USERS.IDX` `Search` of a name it holds (32767 names in 65521 slots)", "slot_reads"},
      {"BM_SearchAbsent", "`USERS.IDX` `Search` of a name it does not hold (the same index)", "slot_reads"},
      {"BM_Replace", "`USERS.IDX` `Replace` of a name (insert, delete, re-place the cluster)", "slot_transfers"},
  };
  for (const Probe &probe : probes) {
    Figures f(result);
    auto count = f.Number(probe.run, probe.probes), seconds = f.Seconds(probe.run);
    auto slot = f.Seconds("BM_OneSlotRead");
    if (!count || !seconds || !slot) {
      table.Missing(probe.what, f.why);
      continue;
    }
    // The unit follows from the key: a search only reads slots, while a replacement counts its
    // transfers in both directions.
    std::string unit = std::string(probe.probes) == "slot_reads" ? " slot reads, " : " slot reads and writes, ";
    // The figure shows a count and a time, but the ratio compares the times only: an operation of
    // 6 µs against a slot read of 2 µs is "3.00 ×", whatever number of slots it touched.
    table.Add(probe.what, Digits(*count) + unit + Duration(*seconds), "one slot read under its lock",
              "1 slot read, " + Duration(*slot), *seconds / *slot);
  }
}

// Uses two baselines: full redraws are measured against the 4000 bytes of video memory, small
// changes against what the terminal needs for a whole screen.
void ConsoleBytesRows(const ProgramResult &result, Table &table) {
  struct Bytes {
    const char *run, *what;
  } redraws[] = {
      {"BM_FullRedraw/0", "Terminal bytes for a full redraw of a door screen (text in a few colours)"},
      {"BM_FullRedraw/1", "Terminal bytes for a full redraw with a colour change at every cell (worst case)"},
  };
  for (const Bytes &redraw : redraws) {
    Figures f(result);
    auto bytes = f.Number(redraw.run, "terminal_bytes");
    if (!bytes) {
      table.Missing(redraw.what, f.why);
      continue;
    }
    table.Add(redraw.what, Format("%.0f bytes", *bytes), kVideoMemory, Format("%.0f bytes", kVideoBytes),
              *bytes / kVideoBytes);
  }
  Bytes changes[] = {
      {"BM_OneCharacterChange", "Terminal bytes for a one-character change"},
      {"BM_TypedCharacter", "Terminal bytes for a typed character (the cell and the cursor)"},
  };
  for (const Bytes &change : changes) {
    Figures f(result);
    // The baseline is the worst-case redraw, with a colour change at every cell, so these ratios
    // come out smaller than they would against the screen in a few colours whenever that one takes
    // fewer bytes.
    auto bytes = f.Number(change.run, "terminal_bytes"), full = f.Number("BM_FullRedraw/1", "terminal_bytes");
    if (!bytes || !full) {
      table.Missing(change.what, f.why);
      continue;
    }
    table.Add(change.what, Format("%.0f bytes", *bytes), "a full redraw of the same screen",
              Format("%.0f bytes", *full), *bytes / *full);
  }
}

void ConsoleIdleRow(const ProgramResult &result, Table &table) {
  Figures f(result);
  auto percent = f.Number("BM_TDGetchIdle10s", "cpu_percent_of_a_core");
  const char *what = "Processor use of `TDGetch` waiting 10 s for a key (scripted console, system clock)";
  if (!percent) return table.Missing(what, f.why);
  // The doubled percent sign prints as one. Dividing by 100 turns the percentage into a share of
  // the core: 0.5 % prints "0.50 % of a core" and "0.005 ×".
  table.Add(what, Format("%.2f %% of a core", *percent), "one core busy for the same 10 s", "100 % of a core",
            *percent / 100);
}

// The times are in microseconds, so they are divided by 1e6 for `Duration`. All five values must
// be present, since the call and byte counts are part of the figure's text.
void PostingRows(const ProgramResult &result, Table &table) {
  struct Posting {
    const char *run, *what, *baseline;
  } postings[] = {
      {"BM_PostMessage/FromFile:0",
       "Posting a message with `AddMessage`: its text, `HighMessageNumber`, its header, both users' counters, "
       "SYSDAT1.DAT",
       "plain system calls making the same posting: the same opens, locks and transfers in the same order"},
      {"BM_PostMessage/FromFile:1",
       "`PostMessage` of the validation's welcome text: its file read, then the message added",
       "the file read a line at a time under a lock of the whole file, then the same plain posting"},
  };
  for (const Posting &posting : postings) {
    Figures f(result);
    auto post = f.Number(posting.run, "post_us"), floor = f.Number(posting.run, "floor_us");
    auto ratio = f.Number(posting.run, "ratio"), calls = f.Number(posting.run, "file_layer_calls");
    auto bytes = f.Number(posting.run, "text_bytes");
    if (!post || !floor || !ratio || !calls || !bytes) {
      table.Missing(posting.what, f.why);
      continue;
    }
    table.Add(posting.what,
              Duration(*post / 1e6) + Format(" (%.0f bytes of text", *bytes) +
                  Format(", %.0f calls of the file layer)", *calls),
              posting.baseline, Duration(*floor / 1e6), *ratio);
  }
}

// The three trees differ only in how the names lie on disk, and each is compared with a bare open
// measured in its own run, so the rows show what finding the name adds.
void OpenRows(const ProgramResult &result, Table &table) {
  struct Tree {
    const char *run, *what;
  } trees[] = {
      {"BM_OpenThroughTheFileLayer/Tree:0", "One open and close through the file layer, all names upper case"},
      {"BM_OpenThroughTheFileLayer/Tree:1",
       "One open and close through the file layer, under a home-like directory (`home/sysop/bbs/MWORK/USERS.DAT`)"},
      {"BM_OpenThroughTheFileLayer/Tree:2",
       "One open and close through the file layer, all names lower case (`MWORK\\USERS.DAT` found as "
       "`mwork/users.dat`)"},
  };
  for (const Tree &tree : trees) {
    Figures f(result);
    auto open = f.Number(tree.run, "open_us"), bare = f.Number(tree.run, "bare_us"),
         ratio = f.Number(tree.run, "ratio");
    if (!open || !bare || !ratio) {
      table.Missing(tree.what, f.why);
      continue;
    }
    table.Add(tree.what, Duration(*open / 1e6), "a bare `open`, `fstat` and `close` of the file found",
              Duration(*bare / 1e6), *ratio);
  }
}

// Both times are in microseconds from a single run, and the ratio is the one that run reported.
void SaveRow(const ProgramResult &result, Table &table) {
  Figures f(result);
  const char *run = "BM_SaveUser";
  auto save = f.Number(run, "save_us"), plain = f.Number(run, "whole_buffer_write_us"), ratio = f.Number(run, "ratio");
  const char *what = "Saving an edited user: the record read again under its lock, the changes applied, written";
  if (!save || !plain || !ratio) return table.Missing(what, f.why);
  table.Add(what, Duration(*save / 1e6), "a write of the whole edited buffer", Duration(*plain / 1e6), *ratio);
}

// The 0.35 s target appears only in the row's text; nothing here tests it. With the record held
// 300 ms, a ratio of about 1.17 is where it lies (350 / 300).
void LockWaitRow(const ProgramResult &result, Table &table) {
  Figures f(result);
  const char *run = "BM_RecordReleasedAfter300ms";
  auto got = f.Number(run, "got_ms"), held = f.Number(run, "held_ms"), ratio = f.Number(run, "ratio");
  const char *what =
      "A record another process holds and lets go of after 0.3 s, read through `DATAFILE::Read` (target 0.35 s)";
  if (!got || !held || !ratio) return table.Missing(what, f.why);
  table.Add(what, Duration(*got / 1e3), "the holder's 0.3 s (a read had the moment it lets go)", Duration(*held / 1e3),
            *ratio);
}

// Shared by `StartRows` and `FirstScreenRow`, so the start-up time and the bytes of the first
// screen come from the same run and the door need not be measured twice.
constexpr const char *kStartRun = "BM_StartToSearchMenu";

void StartRows(const ProgramResult &result, Table &table) {
  Figures f(result);
  auto door = f.Number(kStartRun, "door_ms"), trivial = f.Number(kStartRun, "trivial_ms");
  auto ratio = f.Number(kStartRun, "ratio");
  const char *what = "Start-up: the door on a 32767-user BBS, from its start to the search menu on its terminal";
  if (!door || !trivial || !ratio) return table.Missing(what, f.why);
  table.Add(what, Duration(*door / 1e3), "a trivial program (`/bin/echo`) started the same way, until its line arrives",
            Duration(*trivial / 1e3), *ratio);
}

void FirstScreenRow(const ProgramResult &result, Table &table) {
  Figures f(result);
  auto bytes = f.Number(kStartRun, "terminal_bytes_to_menu");
  const char *what = "Terminal bytes of the door's first screen, from its start to the search menu";
  if (!bytes) return table.Missing(what, f.why);
  table.Add(what, Format("%.0f bytes", *bytes), kVideoMemory, Format("%.0f bytes", kVideoBytes), *bytes / kVideoBytes);
}

// The figure joins processor time, wake-ups and terminal bytes, but the ratio concerns processor
// time alone. It is the counterpart of `ConsoleIdleRow`, which measures the wait on a scripted
// console.
void DoorIdleRow(const ProgramResult &result, Table &table) {
  Figures f(result);
  const char *run = "BM_IdleAtSearchMenu10s";
  auto percent = f.Number(run, "cpu_percent_of_a_core"), wakeups = f.Number(run, "wakeups_per_second");
  auto bytes = f.Number(run, "terminal_bytes");
  const char *what = "Processor use of the door idle in `TDGetch` at its search menu for 10 s (its real console)";
  if (!percent || !wakeups || !bytes) return table.Missing(what, f.why);
  table.Add(what,
            Format("%.2f %% of a core, ", *percent) + Digits(*wakeups) +
                Format(" wake-ups a second, %.0f terminal bytes", *bytes),
            "one core busy for the same 10 s", "100 % of a core", *percent / 100);
}

// The peak at the menu has two parts: it is the baseline of the first row and the figure of the
// second. The first row does not return when a value is missing, so the second is still tried.
void MemoryRows(const ProgramResult &result, Table &table) {
  const char *run = "BM_PeakMemoryOfAFullScan";
  {
    Figures f(result);
    auto scan = f.Number(run, "scan_peak_kb"), menu = f.Number(run, "menu_peak_kb");
    const char *what = "Peak memory (`ru_maxrss`) of the door through a full name scan of 32767 users";
    if (!scan || !menu) table.Missing(what, f.why);
    else
      table.Add(what, Format("%.0f KB", *scan), "the door started and quit at its search menu",
                Format("%.0f KB", *menu), *scan / *menu);
  }
  Figures f(result);
  auto menu = f.Number(run, "menu_peak_kb"), trivial = f.Number(run, "trivial_peak_kb");
  const char *what = "Peak memory of the door started and quit at its search menu";
  if (!menu || !trivial) return table.Missing(what, f.why);
  table.Add(what, Format("%.0f KB", *menu), "a trivial program (`/bin/echo`)", Format("%.0f KB", *trivial),
            *menu / *trivial);
}

// `name` is both the file name of the executable and the key under which its result is stored;
// `filter` is the regular expression that selects its runs.
struct Program {
  const char *name, *filter;
};

std::string Load() {
  double load[3];
  // `getloadavg` gives the number of samples it filled in, or -1. Only the first, the 1-minute
  // average, is shown, but with fewer than three the answer is "unknown".
  if (getloadavg(load, 3) != 3) return "unknown";
  return Format("%.1f", load[0]);
}

// A bare vertical bar would end the Markdown cell and shift the columns after it, so it gets a
// backslash: "a|b" becomes "a\|b". Other characters pass unchanged, so the backticks in the texts
// still mark code.
std::string Escape(const std::string &cell) {
  std::string out;
  for (char c : cell) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Runs every program before building any row, since rows from one program are spread over the
// table. Standard output receives only the table and its heading line; progress and problems go to
// standard error, so the output can be redirected to a file.
int main() {
  // The filter matches anywhere in a run's name, so "BM_AdminCheck" also lets "BM_AdminCheckFloor"
  // through and "BM_AdminExport" its Json variant. Each run that a row function looks up must be
  // matched here, or its row says that it did not run.
  const Program programs[] = {
      {"bench_record_read", "BM_UsersDatScan/IsShare:1|BM_ChunkedScan/Records:0"},
      {"bench_scan", "BM_ScanToTheLastUser|BM_DumpEveryUser|BM_CallerOnASocket|BM_EditorScreenToACaller"},
      {"bench_index", "BM_SearchPresent|BM_SearchAbsent|BM_Replace|BM_OneSlotRead"},
      {"bench_admin", "BM_AdminCheck|BM_AdminRepairDryRun|BM_AdminExport|BM_AdminSetEveryUser"},
      {"bench_save_and_post", "BM_SaveUser"},
      {"bench_post_message", "BM_PostMessage"},
      {"bench_lock_wait", "BM_RecordReleasedAfter300ms"},
      {"bench_open_file", "BM_OpenThroughTheFileLayer"},
      {"bench_door", "BM_StartToSearchMenu|BM_IdleAtSearchMenu10s|BM_PeakMemoryOfAFullScan"},
      {"bench_console", "BM_FullRedraw|BM_OneCharacterChange|BM_TypedCharacter|BM_TDGetchIdle10s"},
  };
  std::time_t started = std::time(nullptr);
  // Taken before the first program starts; a reading after the loop would already contain the load
  // of the benchmarks themselves.
  std::string load_before = Load();
  std::map<std::string, ProgramResult> results;
  for (const Program &program : programs) {
    std::fprintf(stderr, "bench-table: running %s\n", program.name);
    // A program that fails does not stop the loop: its `problem` is stored with the result and
    // becomes the reason in each row that depends on it.
    results[program.name] = RunBenchmarkProgram(std::string(BENCH_DIR) + "/" + program.name, program.filter);
  }
  std::string load_after = Load();

  Table table;
  // The order of these calls is the order of the rows. The keys must equal the names in
  // `programs`: `[]` on a map quietly creates an empty result for an unknown key, and its rows
  // would then say that the runs did not run.
  RecordReadRows(results["bench_record_read"], table);
  ScanRows(results["bench_scan"], table);
  IndexRows(results["bench_index"], table);
  AdminRows(results["bench_admin"], table);
  SaveRow(results["bench_save_and_post"], table);
  PostingRows(results["bench_post_message"], table);
  LockWaitRow(results["bench_lock_wait"], table);
  OpenRows(results["bench_open_file"], table);
  StartRows(results["bench_door"], table);
  FirstScreenRow(results["bench_door"], table);
  ConsoleBytesRows(results["bench_console"], table);
  DoorIdleRow(results["bench_door"], table);
  ConsoleIdleRow(results["bench_console"], table);
  MemoryRows(results["bench_door"], table);

  char date[32];
  // `gmtime` gives the UTC that the format's text claims. The result is 20 characters and a
  // terminator for a four-digit year, which fits the 32 bytes.
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&started));
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  std::printf(
      "Measured %s, %ld processors, load average %s at the start and %s at the end "
      "(1-minute averages; %.0f s in all).\n\n",
      date, processors, load_before.c_str(), load_after.c_str(), std::difftime(std::time(nullptr), started));
  std::printf("| Measurement | Figure | Baseline | Baseline figure | Ratio |\n");
  std::printf("|---|---:|---|---:|---:|\n");
  for (const Row &row : table.rows)
    std::printf("| %s | %s | %s | %s | %s |\n", Escape(row.measurement).c_str(), Escape(row.figure).c_str(),
                Escape(row.baseline).c_str(), Escape(row.baseline_figure).c_str(), row.ratio.c_str());
  for (const std::string &problem : table.problems) std::fprintf(stderr, "bench-table: %s\n", problem.c_str());
  // Any figure not measured makes the exit status 1, though the table has been printed in full by
  // then. The size of a ratio never affects it.
  return table.problems.empty() ? 0 : 1;
}
