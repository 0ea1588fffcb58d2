#include "image/PicturePlugin.h"

#include <cstdint>
#include <dlfcn.h>

#include "platform/DosPath.h"

bool PicturePlugin::Load(const std::string &dosPath) {
    Release();
    auto native = platform::ToNativePath(dosPath);
    if (!native) return false;
    m_module = dlopen(native->c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_module != nullptr;
}

void PicturePlugin::Release() {
    if (m_module) dlclose(m_module);
    m_module = nullptr;
}

void *PicturePlugin::Entry(const char *name) const { return m_module ? dlsym(m_module, name) : nullptr; }
