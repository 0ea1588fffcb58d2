// One picture plug-in loaded for the duration of one call sequence, released when the object
// goes: nothing stays loaded between pictures.
#pragma once
#include <string>

class PicturePlugin {
public:
    PicturePlugin() = default;
    ~PicturePlugin() { Release(); }
    PicturePlugin(const PicturePlugin &) = delete;
    PicturePlugin &operator=(const PicturePlugin &) = delete;

    // Loads the plug-in file (a DOS path).
    bool Load(const std::string &dosPath);
    void Release();
    bool IsLoaded() const { return m_module != nullptr; }
    // An export by name, or null.
    void *Entry(const char *name) const;

private:
    void *m_module = nullptr;
};
