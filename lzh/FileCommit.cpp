#include "FileCommit.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/DosPath.h"

bool FlushToDisk(std::FILE *file) {
    if (!file || std::fflush(file) != 0 || std::ferror(file)) return false;
    return fsync(fileno(file)) == 0;
}

bool CopyPermissions(const std::string &modelDosPath, const std::string &targetDosPath) {
    const auto model = platform::ToNativePath(modelDosPath);
    const auto target = platform::ToNativePath(targetDosPath);
    if (!model || !target) return false;
    struct stat st {};
    if (stat(model->c_str(), &st) != 0) return true;  // no model: keep the default permissions
    return chmod(target->c_str(), (st.st_mode & 0777) | S_IWUSR) == 0;
}
