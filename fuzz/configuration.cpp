// Fuzz target: the application's ReadConfiguration over an arbitrary configuration file.
// Each problem it reports waits for one key and leaves the quit state, so the state is
// the quit state exactly when a key was taken; the settings end inside their fields, and
// the validation message and conference are either both given or both cleared.
#include <cstring>
#include <string>

#include "app/config.h"
#include "app/state.h"
#include "bbsdata/datafile.h"
#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/fuzz_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzSetUp();
  std::string path = FuzzWriteFile("FERNWICK.CFG", data, size);
  ScreenState = ScreenSearchMenu;
  int keys_read;
  {
    FuzzKeys keys(nullptr, 0, " ", 16);
    ReadConfiguration(path.c_str());
    keys_read = keys.read;
  }
  FUZZ_CHECK((ScreenState == ScreenQuit) == (keys_read > 0), "state %d after %d reports", ScreenState, keys_read);
  FUZZ_CHECK(strnlen(TBNode1sMainDirectory, sizeof TBNode1sMainDirectory) < sizeof TBNode1sMainDirectory,
             "NODE1= runs past its field");
  FUZZ_CHECK(strnlen(ValidationConfig.message_file, sizeof ValidationConfig.message_file) <
                 sizeof ValidationConfig.message_file,
             "MESS= runs past its field");
  FUZZ_CHECK((ValidationConfig.conference != 0) == (ValidationConfig.message_file[0] != '\0'),
             "CONF=%d with MESS=\"%s\"", ValidationConfig.conference, ValidationConfig.message_file);
  return 0;
}
