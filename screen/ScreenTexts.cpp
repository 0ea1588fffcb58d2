#include "screen/ScreenTexts.h"

#include "platform/Cp932.h"

namespace screen {

namespace {

ScreenTexts Make(int language) {
    using platform::Sjis;
    ScreenTexts t;
    if (language == 0) {
        t.title = Sjis(" 圧縮ﾌｧｲﾙ ﾒﾝﾃﾅﾝｽ ﾌﾟﾛｸﾞﾗﾑ  Tansu V1.01 ");
        t.pathLabel = Sjis("圧縮ﾊﾟｽ");
        t.labels = {Sjis("圧縮ﾌｧｲﾙ "),  Sjis(" ｱｰｶｲﾊﾞ "), Sjis("圧縮ﾌｧｲﾙ数"), Sjis("ﾌｧｲﾙ"),
                    Sjis(" ﾀｸﾞﾌｧｲﾙ数"), Sjis("ﾌｧｲﾙ"),     Sjis(" ﾌｧｲﾙｻｲｽﾞ"),  Sjis("ﾊﾞｲﾄ")};
        t.keyLabels = {Sjis(":ﾍﾙﾌﾟ  "), Sjis(":実行  "), Sjis(":表示  "), Sjis(":編集  "),
                       Sjis(":削除  "), Sjis(":自解  "), Sjis(":解凍 ")};
        t.keyColumns = {3, 12, 21, 30, 39, 48, 57};
        t.labelColumns = {5, 14, 23, 32, 41, 50, 60};
    } else {
        t.title = " Compress file maintenance program  Tansu V1.01 ";
        t.pathLabel = "Pack path";
        t.labels = {"Pack file", "Archiver", "File count", "file", "Mark count", "file", "File size", "byte"};
        t.keyLabels = {":Help  ", ":Exec  ", ":View  ", ":Edit  ", ":Delete  ", ":Self-extract  ", ":Unpack "};
        t.keyColumns = {3, 12, 21, 30, 39, 50, 67};
        t.labelColumns = {5, 14, 23, 32, 41, 52, 70};
    }
    t.keyNames = {"F1", "F3", "F6", "F7", "F8", "F9", "F10"};
    return t;
}

}  // namespace

const ScreenTexts &Texts(int language) {
    static const ScreenTexts japanese = Make(0), english = Make(1);
    return language == 1 ? english : japanese;
}

std::string RecentFileItemText(int index, const std::string &cp932Name) {
    std::string name;
    for (char c : platform::Cp932ToUtf8(cp932Name)) {
        if (c == '&') name += '&';
        name += c;
    }
    return "&" + std::to_string(index + 1) + " " + name;
}

}  // namespace screen
