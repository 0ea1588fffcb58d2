// The commands of the ZIP library's main entry.
#pragma once
#include <string>
#include <string_view>

#include "common/OutputBuffer.h"
#include "platform/ArchiverApi.h"

namespace unzip32 {

// Runs one command line ("-l", "-t", "-x"/"-u" with "-j", "-o", "-n", or the update batch text);
// returns 0 or an archivers::ResultCode.
int RunCommand(TansuWindow owner, std::string_view command, archivers::OutputBuffer &out);

// The update batch: "<drive>\ncd <folder>\npkzip -u -P <archive> @<response file>".
int RunUpdateBatch(std::string_view batch, archivers::OutputBuffer &out);

}  // namespace unzip32
