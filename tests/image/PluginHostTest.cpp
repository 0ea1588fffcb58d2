#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <cstring>
#include <dlfcn.h>

#include "app/ImageHooks.h"
#include "image/DibImage.h"
#include "image/PictureTypes.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "tests/QtTestEnvironment.h"
#include "tests/image/ImageTestKit.h"

using namespace imagetest;

namespace {

// Settings whose MAG type is read by the test plug-in.
std::unique_ptr<AppSettings> Settings(int entry = 0) {
    auto settings = std::make_unique<AppSettings>();
    PictureTypeRecord &r = settings->LockPictureTypes()[kTypeMag];
    std::memset(r.pluginFile, 0, sizeof r.pluginFile);
    std::memcpy(r.pluginFile, "IFTEST.SPI", 10);
    r.PictureHandling = 0;
    r.entryFunction = entry;
    r.confirmed = 1;
    return settings;
}

std::vector<uint8_t> Data(char mode, std::size_t prefix = 0) {
    std::vector<uint8_t> data(prefix, 'x');
    const char head[] = {'T', 'S', 'T', mode};
    data.insert(data.end(), head, head + 4);
    data.resize(data.size() + 64, 0);
    return data;
}

bool PluginStillLoaded() {
    void *h = dlopen(TANSU_BIN_DIR "/../tests-bin/IFTEST.SPI", RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The plug-in recognises the data directly or after a 128-byte prefix, from memory or from
// the file, and is released after every call sequence. (A plug-in that converted a path keeps
// the conversion's per-thread state, which holds the C library from unmapping it.)
TEST(PluginHost, RecognisesDataAfterAPrefix) {
    auto settings = Settings();
    const struct {
        const char *name;
        std::size_t prefix;
        bool fromFile;
        int offset;
    } cases[] = {{"memory", 0, false, 0},
                 {"memory prefix", 128, false, 128},
                 {"file", 0, true, 0},
                 {"file prefix", 128, true, 128}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = Data('P', c.prefix);
        const std::string dos = DosOf(WriteTemp("picture.mag", data));
        const uint8_t *block = c.fromFile ? nullptr : data.data();
        DibImage image(*settings);
        ASSERT_TRUE(image.IsLoadable(dos, "mag", block, data.size()));
        EXPECT_EQ(image.DataOffset(), c.offset);
        EXPECT_TRUE(c.fromFile || !PluginStillLoaded());
        ASSERT_TRUE(image.Load(dos, "mag", block, data.size()));
        EXPECT_TRUE(c.fromFile || !PluginStillLoaded());
        EXPECT_EQ(image.Width(), 8);
        EXPECT_STREQ(image.KindName(), "MAG");
        EXPECT_EQ(image.Name(), "picture.mag");
        EXPECT_EQ(image.Bitmap().Row(0)[7], 0xFF000000u | 210u << 16 | 0u << 8 | 7u);
    }
    const std::vector<uint8_t> other(300, 'y');
    DibImage image(*settings);
    EXPECT_FALSE(image.IsLoadable("C:\\other.mag", "mag", other.data(), other.size()));
}

// GetPreview answering "not implemented" falls back to GetPicture at a quarter of the size.
TEST(PluginHost, PreviewFallbackShowsAQuarter) {
    auto settings = Settings(1);
    const std::vector<uint8_t> data = Data('P');
    DibImage image(*settings);
    ASSERT_TRUE(image.IsLoadable("C:\\p.mag", "mag", data.data(), data.size()));
    ASSERT_TRUE(image.Load("C:\\p.mag", "mag", data.data(), data.size()));
    EXPECT_EQ(image.Width(), 2);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.Bitmap().width, 2);
    EXPECT_EQ(image.Bitmap().Row(1)[1], 0xFF000000u | 120u << 16 | 120u << 8 | 7u);
    EXPECT_EQ(image.LastPluginResult(), 0);
}

// With DecreaseColor 3 on a 256-colour screen a picture the plug-in reports as 24-bit is
// not decoded; on a true-colour screen it is.
TEST(PluginHost, PictureInfoGate) {
    auto settings = Settings();
    settings->DecreaseColor = 3;
    const std::vector<uint8_t> deep = Data('D'), flat = Data('P');
    const struct {
        int screenBits;
        const std::vector<uint8_t> *data;
        bool loads;
    } cases[] = {{8, &deep, false}, {0, &deep, true}, {8, &flat, true}};
    for (const auto &c : cases) {
        settings->ScreenBits = c.screenBits;
        DibImage image(*settings);
        EXPECT_EQ(image.Load("C:\\g.mag", "mag", c.data->data(), c.data->size()), c.loads) << c.screenBits;
    }
}

// Results that do not fit their blocks fail with a message; nothing is read past them.
TEST(PluginHost, HostileResultsFail) {
    auto settings = Settings();
    platform::ScriptedAnswerer answers;
    for (char mode : {'B', 'R'}) {
        const std::vector<uint8_t> data = Data(mode);
        DibImage image(*settings);
        EXPECT_FALSE(image.Load("C:\\h.mag", "mag", data.data(), data.size())) << mode;
        EXPECT_FALSE(image.IsLoaded());
    }
    EXPECT_EQ(answers.Texts(), std::vector<std::string>(2, platform::Sjis("画像データが壊れています。")));
}

class KeyRecorder : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};

// Esc while the plug-in decodes stops it through the progress window; the key goes no
// further and the run counts as cancelled.
TEST(PluginHost, EscapeStopsTheDecoder) {
    InstallImageHooks();
    auto settings = Settings();
    KeyRecorder target;
    target.show();
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
        const std::vector<uint8_t> data = Data('S');
        DibImage image(*settings);
        EXPECT_FALSE(image.Load("C:\\s.mag", "mag", data.data(), data.size()));
        EXPECT_EQ(image.LastPluginResult(), 1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(target.keys, 0);
    SetImageUiHooks(ImageUiHooks());
}

TEST(PluginHost, MissingPluginIsNotLoadable) {
    auto settings = Settings();
    std::memcpy(settings->LockPictureTypes()[kTypeMag].pluginFile, "IFNONE.SPI", 10);
    const std::vector<uint8_t> data = Data('P');
    DibImage image(*settings);
    EXPECT_FALSE(image.IsLoadable("C:\\p.mag", "mag", data.data(), data.size()));
    EXPECT_FALSE(image.Load("C:\\p.mag", "mag", data.data(), data.size()));
}

}  // namespace
