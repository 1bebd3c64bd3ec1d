/*
 * Defines the procedures' shared globals and their starting values.
 */
#include "shared/global_data.h"

namespace gs::shared {

std::int16_t ACTION_CODE = 0;
// Starts as 30 blanks, its full width.
std::string FORM_MESSAGE(FORM_MESSAGE_WIDTH, ' ');
std::int16_t PAGE_NUMBER = 0;

}  // namespace gs::shared
