#include <Qt>

#include "res/Resources.h"

namespace res {

const std::vector<MenuItem> &MainMenu() {
    static const std::vector<MenuItem> menu = {
        {"ファイル(&F)",
         0,
         {
             {"開く(&O)...\tCtrl+O", 57601, {}},
             {"閉じる(&C)", 57600, {}},
             {"", 0, {}},
             {"書庫の更新(&U)\tCtrl+S", 57603, {}},
             {"書庫のテスト(&T)\tT", 32781, {}},
             {"書庫の再圧縮(&R)...\tCtrl+R", 32782, {}},
             {"", 0, {}},
             {"最新のﾌｧｲﾙ", 57616, {}},
             {"", 0, {}},
             {"終了(&X)", 57665, {}},
         }},
        {"コマンド(&C)",
         0,
         {
             {"圧縮ファイルの表示(&V)", 32771, {}},
             {"解凍(&U)...", 32776, {}},
             {"編集(&E)...", 32788, {}},
             {"登録ファイルの削除(&D)...", 32779, {}},
             {"登録ファイル名の変更(&N)...", 32780, {}},
             {"自己解凍書庫の作成(&S)...", 32778, {}},
             {"関連付けファイルの実行(&R)...", 32790, {}},
             {"", 0, {}},
             {"ファイルのソート(&S)...", 32777, {}},
             {"ファイルの選択(&K)...", 32806, {}},
             {"選択の反転(&Z)", 32795, {}},
             {"", 0, {}},
             {"タイムスタンプの変更(&I)...", 32796, {}},
             {"ファイル属性の変更(&R)...", 32797, {}},
             {"書庫の並び変え(&W)...", 32798, {}},
             {"", 0, {}},
             {"クリップボードへ複写(&C)", 57634, {}},
             {"一時ファイルの削除(&C)", 32775, {}},
         }},
        {"オプション(&O)",
         0,
         {
             {"２列表示(&C)\tShift+2", 32783, {}},
             {"ｳｨﾝﾄﾞｳｻｲｽﾞの復元(&W)\tO", 32799, {}},
             {"", 0, {}},
             {"アーカイバーの設定(&U)...", 32786, {}},
             {"動作環境の設定(&S)...", 32787, {}},
             {"表示色の設定(&C)...", 32807, {}},
             {"フォントの設定(&F)...", 32805, {}},
         }},
        {"ヘルプ(&H)",
         0,
         {
             {"目次(&C)\tF1", 57666, {}},
             {"検索(&S)...", 57667, {}},
             {"", 0, {}},
             {"ﾊﾞｰｼﾞｮﾝ情報 (&A)...", 57664, {}},
         }},
    };
    return menu;
}

const std::vector<Accelerator> &Accelerators() {
    constexpr int N = 0, S = Qt::ShiftModifier, C = Qt::ControlModifier;
    static const std::vector<Accelerator> table = {
        {Qt::Key_Return, N, 32772}, {Qt::Key_Enter, N, 32772}, {Qt::Key_Return, C, 32808}, {Qt::Key_Enter, C, 32808},
        {Qt::Key_Return, S, 32789}, {Qt::Key_Enter, S, 32789}, {Qt::Key_V, N, 32771},      {Qt::Key_F6, N, 32771},
        {Qt::Key_U, N, 32776},      {Qt::Key_F10, N, 32776},   {Qt::Key_E, N, 32788},      {Qt::Key_F7, N, 32788},
        {Qt::Key_D, N, 32779},      {Qt::Key_F8, N, 32779},    {Qt::Key_N, N, 32780},      {Qt::Key_F9, N, 32778},
        {Qt::Key_R, N, 32790},      {Qt::Key_F3, N, 32790},    {Qt::Key_S, N, 32777},      {Qt::Key_T, N, 32781},
        {Qt::Key_W, N, 32798},      {Qt::Key_O, N, 32799},     {Qt::Key_Q, N, 57665},      {Qt::Key_F1, N, 57666},
        {Qt::Key_1, S, 32784},      {Qt::Key_2, S, 32785},     {Qt::Key_A, C, 32797},      {Qt::Key_C, C, 57634},
        {Qt::Key_I, C, 32787},      {Qt::Key_K, C, 32806},     {Qt::Key_O, C, 57601},      {Qt::Key_P, C, 32775},
        {Qt::Key_R, C, 32782},      {Qt::Key_S, C, 57603},     {Qt::Key_T, C, 32796},      {Qt::Key_U, C, 32786},
        {Qt::Key_Z, C, 32795},      {Qt::Key_F4, C, 57600},
    };
    return table;
}

int FindAccelerator(int key, int modifiers) {
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (modifiers & Qt::ShiftModifier) {
        // Shifted digits arrive as the characters above them (US and JIS layouts).
        switch (key) {
        case Qt::Key_Exclam: key = Qt::Key_1; break;
        case Qt::Key_At:
        case Qt::Key_QuoteDbl: key = Qt::Key_2; break;
        default: break;
        }
    }
    for (const Accelerator &a : Accelerators())
        if (a.key == key && a.modifiers == modifiers) return a.command;
    return 0;
}

}  // namespace res
