/*
 * Walks a switch string letter by letter, stores what it reads in an Options, and supplies the
 * matching help text. One string may hold several switches, so a single index moves over a letter,
 * for some a second letter, and then an optional value. A field is written as soon as its switch
 * has been read: a string that fails halfway leaves its earlier switches applied. Fields that are
 * not mentioned keep their value, so the last switch for a field wins, within one string or over
 * several calls.
 */
#include "LhaOptions.h"

#include <cctype>

#include "platform/Cp932.h"

namespace unlha {

namespace {

// Reads an optional value after a switch letter: digits, or '+' / '-'. Returns -1 when none.
int ReadValue(const std::string &s, std::size_t &i) {
    // A sign right after a letter is that letter's value: "c+" turns noTimeCheck on, while in
    // "c1+" the value is already read and the '+' becomes the environment switch.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) return s[i++] == '+' ? 1 : 0;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    // The limit is tested before a digit is added, so v ends at 999999 at most and cannot
    // overflow. Digits beyond that stay in the string and are then refused as an unknown switch
    // letter.
    int v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < 100000) v = v * 10 + (s[i++] - '0');
    return v;
}

bool On(int v) { return v != 0; }  // a switch without value counts as on

}  // namespace

bool ApplySwitch(const std::string &sw, Options &o, std::string &error) {
    std::string s = sw;
    // One leading mark is dropped; a second one is taken as a switch letter and refused. An empty
    // string succeeds and changes nothing.
    if (!s.empty() && (s[0] == '-' || s[0] == '/')) s.erase(0, 1);
    std::size_t i = 0;
    // Quotes the text from the failing switch to the end: "r2q1" reports "-q1". It returns false
    // so that a caller can report and leave in one statement.
    auto bad = [&](std::size_t at) {
        error = platform::Sjis("不明なスイッチです: -") + s.substr(at);
        return false;
    };
    while (i < s.size()) {
        std::size_t start = i;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
        if (c == '+') {
            o.ignoreEnvironment = true;
            continue;
        }
        // 'j' and 'g' take a second letter before the value, so they are handled ahead of the
        // general ReadValue below.
        if (c == 'j') {
            if (i >= s.size()) return bad(start);
            char sub = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
            if (sub == 'y') {
                if (i >= s.size()) return bad(start);
                char what = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
                // The value says "do not ask", the fields say "ask", hence the negation: "jyo1"
                // and a bare "jyo" clear askOverwrite, "jyo0" sets it.
                bool noAsk = On(ReadValue(s, i));
                switch (what) {
                case 'c': o.askMkDir = !noAsk; break;
                case 'd': o.askRemove = !noAsk; break;
                case 'k': o.askDiskSpace = !noAsk; break;
                case 'n': o.askNewName = !noAsk; break;
                case 'o': o.askOverwrite = !noAsk; break;
                default: return bad(start);
                }
                continue;
            }
            int v = ReadValue(s, i);
            switch (sub) {
            // Needs an explicit 1; a bare "jf" reads as -1 and sets false, unlike the switches
            // that go through On.
            case 'f': o.skipFolderMembers = v == 1; break;
            case 'n': o.neverOverwrite = On(v); break;
            case 'w': o.sfxWindow = On(v); break;
            default: return bad(start);
            }
            continue;
        }
        if (c == 'g') {
            if (i >= s.size()) return bad(start);
            char sub = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i++])));
            int v = ReadValue(s, i);
            switch (sub) {
            // Needs an explicit 0, so a bare "ga" clears keepReadOnly.
            case 'a': o.keepReadOnly = v == 0; break;
            case 'f': o.progressFrame = v < 0 ? 1 : v; break;
            case 'n': o.progressLines = v < 0 ? 1 : v; break;
            case 'd': o.pack = On(v); break;
            default: return bad(start);
            }
            continue;
        }
        int v = ReadValue(s, i);
        switch (c) {
        case 'c': o.noTimeCheck = On(v); break;
        case 'y': o.yesToAll = On(v); break;
        case 'p': o.pathMatch = v < 0 ? 1 : v; break;
        // Without a value this means the widest search, 2, although the field starts at 0.
        case 'r': o.recurse = v < 0 ? 2 : v; break;
        case 'a': o.allAttributes = On(v); break;
        case 'x':
            o.storePaths = On(v);
            o.storePathsGiven = true;
            break;
        case 't': o.archiveTimeNewest = On(v); break;
        case 'm': o.quiet = On(v); break;
        case 'h':
            // A bare "h" reads as -1 and is refused: the level must be written out.
            if (v < 0 || v > 2) return bad(start);
            o.headerLevel = v;
            o.headerLevelGiven = true;
            break;
        case 'z':
            // "z0" leaves the method as it was, so "o7z0" still gives Lh7.
            if (On(v)) o.method = lzh::Method::Lh0;
            break;
        case 'o':
            // No value and 0 both select Lh6, not the Lh5 an Options starts with; 3, 4 and values
            // above 7 are refused.
            switch (v) {
            case -1:
            case 0: o.method = lzh::Method::Lh6; break;
            case 1: o.method = lzh::Method::Lh1; break;
            case 2:
            case 5: o.method = lzh::Method::Lh5; break;
            case 6: o.method = lzh::Method::Lh6; break;
            case 7: o.method = lzh::Method::Lh7; break;
            default: return bad(start);
            }
            break;
        default: return bad(start);
        }
    }
    return true;
}

// Nothing ties this text to ApplySwitch, so a changed switch or default has to be changed here by
// hand as well.
std::string HelpText() {
    return platform::Sjis(
        "使い方: <コマンド> [-スイッチ...] 書庫 [基準フォルダ\\] [ファイル名...] [@レスポンスファイル]\r\n"
        "コマンド:\r\n"
        "  l, v  書庫の内容を一覧にする\r\n"
        "  t     書庫を検査する (CRC を確かめる)\r\n"
        "  x     フォルダ名付きで解凍する        e  フォルダ名を無視して解凍する\r\n"
        "  a     ファイルを追加する (同名は置き換え)  u  新しいファイルだけ追加する\r\n"
        "  m     追加したあと元のファイルを削除する\r\n"
        "  d     書庫から削除する                n  書庫の中のファイル名を変更する (名前を尋ねる)\r\n"
        "  s     自己解凍書庫 (.exe) を作る: s [-x0|-x1|-jw] 書庫 出力先フォルダ\\\r\n"
        "名前: \"…\" で空白を含む名前、\"基準\\\" \"名前\" で基準フォルダからの名前、@ファイル で一行一名、\r\n"
        "      * と ? のワイルドカード、フォルダ\\*.* でフォルダの中身すべて。\r\n"
        "解凍のスイッチ:\r\n"
        "  -c    日時を比べずに解凍する (既定: 既存のファイルより新しいものだけ)\r\n"
        "  -y1   何も尋ねず、すべてに「はい」と答える\r\n"
        "  -jyc1 フォルダ作成を尋ねない   -jyd1 削除を尋ねない   -jyk1 空き容量不足を尋ねない\r\n"
        "  -jyn1 新しい名前を尋ねない     -jyo1 尋ねずに上書きする  -jyo0 上書きの前に尋ねる\r\n"
        "  -jn   既存のファイルは決して上書きしない\r\n"
        "  -ga0  読み出し専用のファイルは上書きしない (-ga1 は置き換える)\r\n"
        "  -jf0  フォルダの項目 (-lhd-) もフォルダとして作る  -jf1 フォルダの項目は作らない\r\n"
        "  -gfN  経過表示の窓の形 (値は受け付けるだけ。窓を出すかどうかは -gn で決まる)\r\n"
        "  -gnN  経過表示: 0 なし。1 以上で処理したファイルごとに一行を出力し、呼び出し側の窓が\r\n"
        "        あれば解凍・検査・格納の間、中止ボタン付きの経過の窓を出す (中止すると書きかけの\r\n"
        "        ファイルは残さず、書庫も変えない)\r\n"
        "  -p0   フォルダ名のない指定はファイル名部分で照合する\r\n"
        "  -p1, -p2  フォルダ名を含めた全体で照合する (フォルダ名はその下のすべてを選ぶ)\r\n"
        "  -+    環境変数 UNLHA32 の既定スイッチを使わない\r\n"
        "圧縮のスイッチ:\r\n"
        "  -o0 (-o, -o6)  -lh6- (32KB 辞書)  -o7  -lh7- (64KB 辞書)\r\n"
        "  -o2 (-o5)      -lh5- (8KB 辞書, 既定)\r\n"
        "  -o1            -lh1- (4KB 辞書, 適応ハフマン) とレベル 1 ヘッダ\r\n"
        "  -z1            圧縮せずに -lh0- で格納する\r\n"
        "  -h0 / -h1 / -h2  ヘッダレベル (既定 2)\r\n"
        "  -r0  下位フォルダを見ない  -r1  ワイルドカードで下位フォルダも探す  -r2  フォルダ名でその中身すべて\r\n"
        "  -x0  ファイル名だけを格納  -x1  基準フォルダからのフォルダ名も格納 (フォルダの項目も作る)\r\n"
        "  -a0  隠し・システム属性のファイルを除く  -a1  すべての属性のファイルを格納する\r\n"
        "  -c1  u でも日時を比べずに格納する\r\n"
        "  -t1  書庫の日時を最も新しい格納ファイルの日時にする\r\n"
        "  -gd  書き直すとき書庫の最後の余分なデータを取り除く (既定は残す)\r\n"
        "  -m1  確認の問い合わせを一切しない\r\n"
        "自己解凍書庫 (s):\r\n"
        "  -x0  Small: 実行したフォルダに解凍する、スイッチなし、既存のファイルは上書きしない\r\n"
        "  -x1  Large: -d フォルダ、-l 一覧、-t 検査、-f 上書き、-e フォルダ名無視 "
        "を受け付け、端末では上書きを尋ねる\r\n"
        "  -jw  デスクトップ用: 書庫名のフォルダを .exe の隣に作ってそこへ解凍し、何も尋ねない\r\n"
        "結果: 0 成功、0x8008 成功 (飛ばしたファイルあり)、その他はエラー (出力に説明)\r\n");
}

}  // namespace unlha
