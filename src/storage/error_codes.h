// Error codes of the file operations and their texts.
#pragma once

#include <string>

namespace gs::data {

enum ErrorCode : int {
  NO_ERROR = 0,
  FILE_NOT_FOUND = 2,
  PATH_NOT_FOUND = 3,
  TOO_MANY_OPEN_FILES = 4,
  ACCESS_DENIED = 5,
  INVALID_DATA_FILE_MATCH = 27,  // data file does not match program
  WRITE_FAULT = 29,              // operating system failed a write (fatal)
  READ_FAULT = 30,               // operating system failed a read (fatal)
  WRITTEN_NOT_DURABLE = 31,      // the change is in the file, the disk failed after it (fatal)
  FILE_LOCKED = 32,
  RECORD_NOT_AVAILABLE = 33,
  FILE_CHANGED_ELSEWHERE = 34,   // another program wrote the file while it was open here (fatal)
  RECORD_NOT_FOUND = 35,
  INVALID_DATA_FILE = 36,
  FILE_NOT_OPEN = 37,
  INVALID_KEY_FILE = 38,
  DISK_FULL = 39,                // no room left for a write (fatal)
  DUPLICATE_KEY = 40,
  RECORD_NUMBERS_EXHAUSTED = 41, // no positive 32-bit record number is left (ADD reports it)
  INVALID_KEY_DECLARATION = 42,
  RECORD_HELD = 43,
  KEY_FILE_MUST_BE_REBUILT = 46,
  FILE_ALREADY_OPEN = 51,
  NO_CREATE_ATTRIBUTE = 54,
  EXCLUSIVE_ACCESS_REQUIRED = 63,
  FILE_OPENED_READ_ONLY = 67,
  ENGINE_FAILURE = 99,           // the storage engine failed in a way not named above (fatal)
};

// Gives the text for a code: empty for 0, "UNKNOWN ERROR" for a code that has none.
std::string error_text(int code);

}  // namespace gs::data
