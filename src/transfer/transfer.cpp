#include "transfer/transfer.h"

#include "storage/error_codes.h"

namespace gs::transfer {

using namespace gs::data;

bool open_for_transfer(CardFile& file, bool create, bool for_writing, std::FILE* err) {
  file.open();
  int code = file.error_code();
  if (code == kKeyFileMustBeRebuilt) {
    std::fprintf(err, "grandstand: REBUILDING KEY FILES FOR CARD\n");
    file.build_keys();  // a failure of BUILD is fatal
    code = kNoError;
  } else if (code == kFileNotFound && create) {
    file.create();
    code = file.error_code();
  }
  if (code == kFileOpenedReadOnly && !for_writing) code = kNoError;
  if (code == kNoError) return true;
  // The failure is told in the words the program's start-up shows in its stop
  // box.
  std::fprintf(err, "grandstand: CARD: %s\n", file.reason().c_str());
  file.close();
  return false;
}

}  // namespace gs::transfer
