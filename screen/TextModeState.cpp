/*
 * Builds the key-guide labels and column positions for text mode's two title styles and expands
 * tabs in composed rows. Each guide is made on first use and then shared by reference, and a
 * language other than 1 gets the Japanese one.
 */
#include "screen/TextModeState.h"

#include <algorithm>

#include "platform/Cp932.h"

namespace screen {

namespace {

TextKeyGuide MakeGuide(int language) {
    using platform::Sjis;
    TextKeyGuide g;
    g.keyNames = {"Esc", "PgUp", "PgDn", "Home", "End", "F1"};
    if (language == 0) {
        g.title = Sjis(" 圧縮ファイルの表示  [%s] ");
        g.keyLabels = {Sjis(":終了  "), Sjis(":前頁  "), Sjis(":次頁  "),
                       Sjis(":先頭  "), Sjis(":最後  "), Sjis(":ﾍﾙﾌﾟ ")};
        g.keyColumns = {17, 27, 38, 49, 60, 70};
        g.labelColumns = {20, 31, 42, 53, 63, 72};
    } else {
        g.title = " View file  [%s] ";
        g.keyLabels = {":End  ", ":Prev  ", ":Next  ", ":Top  ", ":Bottom  ", ":Help "};
        g.keyColumns = {17, 26, 37, 48, 58, 70};
        g.labelColumns = {20, 30, 41, 52, 61, 72};
    }
    return g;
}

}  // namespace

const TextKeyGuide &TextGuide(int language) {
    static const TextKeyGuide japanese = MakeGuide(0), english = MakeGuide(1);
    return language == 1 ? english : japanese;
}

std::string ExpandTabs(std::string_view cells, int tabColumn) {
    // A tab width of zero or less becomes 1, so the modulo below cannot divide by zero.
    const int T = std::max(tabColumn, 1);
    std::string out;
    out.reserve(cells.size() + 16);
    for (char c : cells) {
        // With T = 8 and 3 cells out, a tab adds 5 blanks; at a stop it adds 8.
        if (c == '\t')
            out.append(std::size_t(T - int(out.size()) % T), ' ');
        else
            out += c;
    }
    return out;
}

}  // namespace screen
