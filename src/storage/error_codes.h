// Error codes of the file operations and their texts.
#pragma once

#include <string>

namespace gs::data {

enum ErrorCode : int {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidDataFileMatch = 27,  // data file does not match program
  kWriteFault = 29,            // operating system failed a write (fatal)
  kReadFault = 30,             // operating system failed a read (fatal)
  kWrittenNotDurable = 31,     // the change is in the file, the disk failed after it (fatal)
  kFileLocked = 32,
  kRecordNotAvailable = 33,
  kFileChangedElsewhere = 34,  // another program wrote the file while it was open here (fatal)
  kRecordNotFound = 35,
  kInvalidDataFile = 36,
  kFileNotOpen = 37,
  kInvalidKeyFile = 38,
  kDiskFull = 39,  // no room left for a write (fatal)
  kDuplicateKey = 40,
  kRecordNumbersExhausted = 41,  // no positive 32-bit record number is left (ADD reports it)
  kInvalidKeyDeclaration = 42,
  kRecordHeld = 43,
  kKeyFileMustBeRebuilt = 46,
  kFileAlreadyOpen = 51,
  kNoCreateAttribute = 54,
  kExclusiveAccessRequired = 63,
  kFileOpenedReadOnly = 67,
  kEngineFailure = 99,  // the storage engine failed in a way not named above (fatal)
};

// Gives the text for a code: empty for 0, "UNKNOWN ERROR" for a code that has none.
std::string error_text(int code);

}  // namespace gs::data
