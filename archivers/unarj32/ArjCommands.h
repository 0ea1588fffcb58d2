// The commands of the ARJ library's main entry: x, e, t, l, lv (v).
#pragma once
#include <string_view>

#include "common/OutputBuffer.h"
#include "platform/ArchiverApi.h"

namespace unarj32 {

int RunCommand(TansuWindow owner, std::string_view command, archivers::OutputBuffer &out);

}  // namespace unarj32
