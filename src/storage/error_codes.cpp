/*
 * Maps an error code to its fixed text in capitals. The cases are bare numbers that repeat the
 * values of ErrorCode in the header, so a code added or renumbered there needs the same change
 * here, or it falls through to the default text.
 */
#include "storage/error_codes.h"

namespace gs::data {

std::string error_text(int code) {
  switch (code) {
    case 0: return "";
    case 2: return "FILE NOT FOUND";
    case 3: return "PATH NOT FOUND";
    case 4: return "TOO MANY OPEN FILES";
    case 5: return "ACCESS DENIED";
    case 27: return "DATA FILE DOES NOT MATCH PROGRAM";
    case 29: return "WRITE FAULT";
    case 30: return "READ FAULT";
    case 31: return "WRITTEN, MAY NOT BE DURABLE";
    case 32: return "FILE IS ALREADY LOCKED";
    case 33: return "RECORD NOT AVAILABLE";
    case 34: return "FILE CHANGED BY ANOTHER PROGRAM";
    case 35: return "RECORD NOT FOUND";
    case 36: return "INVALID DATA FILE";
    case 37: return "FILE NOT OPEN";
    case 38: return "INVALID KEY FILE";
    case 39: return "DISK FULL";
    case 40: return "CREATES DUPLICATE KEY";
    case 41: return "NO RECORD NUMBER LEFT";
    case 42: return "INVALID KEY DECLARATION";
    case 43: return "RECORD IS ALREADY HELD";
    case 46: return "KEY FILE MUST BE REBUILT";
    case 51: return "FILE ALREADY OPEN";
    case 54: return "NO CREATE ATTRIBUTE";
    case 63: return "EXCLUSIVE ACCESS REQUIRED";
    case 67: return "FILE OPENED READ-ONLY";
    // kEngineFailure (99) ends here too, as it has no case of its own.
    default: return "UNKNOWN ERROR";
  }
}

}  // namespace gs::data
