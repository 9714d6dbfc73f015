// Numbers as the plots and the CSV write them: the program's one fixed-decimal
// text.
#pragma once

#include "platform/text/number_text.h"

namespace plot {

using lorvexad::fixed_text;

}  // namespace plot
