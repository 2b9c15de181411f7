// The tests' temporary directory (see temp_dir.h).
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "fernwick-XXXXXX").string();
  // mkdtemp puts the chosen name over the X's in pattern itself, which is why it needs a writable
  // string.
  path = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form reports a failure instead of throwing from the destructor.
  std::filesystem::remove_all(path, ignored);
}

std::string TempDir::Write(const std::string &name, const std::string &bytes) const {
  std::string full = Path(name);
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  // The unnamed stream closes at the end of this statement, so the bytes are written before the
  // caller gets the path.
  std::ofstream(full, std::ios::binary) << bytes;
  return full;
}

std::string TempDir::Read(const std::string &name) const {
  std::ifstream in(Path(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool TempDir::Exists(const std::string &name) const { return std::filesystem::exists(Path(name)); }
