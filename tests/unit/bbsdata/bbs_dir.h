// A throw-away BBS main directory for the data-file tests: MWORK and NWORK made, node 1's
// and the current node's main directories pointed at it, every file object of these
// tests closed again at the end, and raw access to the files' bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bbsdata/datafile.h"
#include "bbsdata/doorstmp.h"
#include "bbsdata/events.h"
#include "bbsdata/farea.h"
#include "bbsdata/index.h"
#include "bbsdata/mconf.h"
#include "bbsdata/message.h"
#include "bbsdata/network.h"
#include "bbsdata/node.h"
#include "bbsdata/sysdat.h"
#include "bbsdata/users.h"
#include "bbsdata/whoson.h"
#include "tests/support/temp_dir.h"

// Closes every global file object, as the end of a run would.
inline void CloseDataFiles() {
  TBSysDat1_Dat.Close();
  TBSysDat2_Dat.Close();
  TBNode_Dat.Close();
  TBUsers_Dat.Close();
  TBUsers_Idx.Close();
  TBAlias_Idx.Close();
  TBUsers_Spm.Close();
  TBUsers_Spf.Close();
  TBMconf_Dat.Close();
  TBNetwork_Dat.Close();
  TBMnnnn_Hdr.Close();
  TBFarea_Dat.Close();
  TBDoors_Tmp.Close();
  TBWhoson_Dat.Close();
  TBEvents_Dat.Close();
}

struct BbsDir {
  TempDir temp;
  std::filesystem::path root = temp.path;

  BbsDir() {
    std::filesystem::create_directories(root / "MWORK");
    std::filesystem::create_directories(root / "NWORK");
    std::string dir = root.string();
    std::snprintf(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory, "%s", dir.c_str());
    std::snprintf(TBNodesMainDirectory, sizeof TBNodesMainDirectory, "%s", dir.c_str());
  }
  ~BbsDir() {
    CloseDataFiles();
    TBNode1sMainDirectory[0] = '\0';
    TBNodesMainDirectory[0] = '\0';
  }

  std::string Path(const std::string &relative) const { return (root / relative).string(); }

  std::vector<uint8_t> Bytes(const std::string &relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void SetBytes(const std::string &relative, const std::vector<uint8_t> &bytes) const {
    std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A file of records, each given as raw bytes of the record type.
  template <typename T>
  void SetRecords(const std::string &relative, const std::vector<T> &records) const {
    std::vector<uint8_t> bytes(records.size() * sizeof(T));
    if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    SetBytes(relative, bytes);
  }
  template <typename T>
  T Record(const std::string &relative, int32_t n) const {
    std::vector<uint8_t> bytes = Bytes(relative);
    T record;
    std::memset(&record, 0, sizeof record);
    size_t offset = static_cast<size_t>(n - 1) * sizeof(T);
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&record, bytes.data() + offset, sizeof(T));
    return record;
  }
};
