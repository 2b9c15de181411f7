// A temporary directory for tests that use real files: made fresh, removed with all it
// holds when the test ends; small helpers to write and read whole files in it.
#pragma once
#include <string>

struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  // The full path of name inside the directory (name may contain '/').
  std::string Path(const std::string &name) const { return path + "/" + name; }
  // Writes bytes as the whole file name, making its directories; returns the full path.
  std::string Write(const std::string &name, const std::string &bytes) const;
  std::string Read(const std::string &name) const;  // the whole file; empty when missing
  bool Exists(const std::string &name) const;

  std::string path;
};
