// What --info prints about a rendered picture, from what the core worked
// out of it (numbers/render_info.h), which --json prints as it is.
#pragma once

#include "numbers/render_info.h"

#include <string>

namespace velmora {

// Lines of "name: value".
std::string InfoText(const RenderInfo& info);

}  // namespace velmora
