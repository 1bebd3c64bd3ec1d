#include "transfer/transfer.h"

#include "storage/error_codes.h"

namespace gs::transfer {

using namespace gs::data;

bool open_for_transfer(CardFile& file, bool create, bool for_writing, std::FILE* err) {
  file.open();
  int code = file.error_code();
  if (code == KEY_FILE_MUST_BE_REBUILT) {
    std::fprintf(err, "grandstand: REBUILDING KEY FILES FOR CARD\n");
    file.build_keys();  // a failure of BUILD is fatal
    code = NO_ERROR;
  } else if (code == FILE_NOT_FOUND && create) {
    file.create();
    code = file.error_code();
  }
  if (code == FILE_OPENED_READ_ONLY && !for_writing) code = NO_ERROR;
  if (code == NO_ERROR) return true;
  // In the words the program's start-up shows in its stop box.
  std::fprintf(err, "grandstand: CARD: %s\n", file.reason().c_str());
  file.close();
  return false;
}

}  // namespace gs::transfer
