// Line indexing of the viewer against `wc -l` on the same 100 MB files (text, Shift-JIS text,
// binary), and the slowest keys on a 100 MB member in the viewer window: End and a search that
// finds nothing. Usage: viewer-index-bench [MEGABYTES] [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "archive/TextLines.h"
#include "platform/Cp932.h"
#include "settings/AppSettings.h"
#include "viewer/OutView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

std::string Corpus(int kind, std::size_t bytes) {
    std::mt19937 rng(42 + kind);
    std::string out;
    out.reserve(bytes + 256);
    if (kind == 2) {
        while (out.size() < bytes) out += char(rng() & 0xFF);
        out.resize(bytes);
        return out;
    }
    std::vector<std::string> words;
    const std::string kana =
        platform::Sjis("日本語のテキストを表示する速度を測りますアイウエオかきくけこ漢字仮名交じり文");
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        const int n = 2 + int(rng() % 8);
        // Shift-JIS text: three words of four in double-byte characters, the rest in ASCII.
        const bool wide = kind == 1 && rng() % 4 != 0;
        for (int j = 0; j < n; ++j) {
            if (wide) {
                const std::size_t at = (rng() % (kana.size() / 2)) * 2;
                w += kana.substr(at, 2);
            } else {
                w += char('a' + rng() % 26);
            }
        }
        words.push_back(w);
    }
    while (out.size() < bytes) {
        std::string line;
        const int n = 4 + int(rng() % 10);
        for (int j = 0; j < n; ++j) {
            if (j) line += rng() % 9 == 0 ? '\t' : ' ';
            line += words[rng() % words.size()];
        }
        out += line;
        out += "\r\n";
    }
    out.resize(bytes);
    return out;
}

double TimeWc(const std::string &path) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execlp("wc", "wc", "-l", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return Seconds(start);
}

double TimeIndex(const std::string &data, int &lines) {
    textlines::LineIndex index;
    const auto start = Clock::now();
    textlines::SplitLines(reinterpret_cast<const uint8_t *>(data.data()), uint32_t(data.size()), 80, 4, index, 40,
                          [](int) { return true; });
    const double t = Seconds(start);
    lines = index.Count();
    return t;
}

void Key(COutView *v, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(v->Surface(), &press);
    v->PaintPending();
}

}  // namespace

int main(int argc, char **argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t bytes = megabytes * 1000 * 1000;
    const char *tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp ? tmp : "/tmp") + "/viewer-bench." + std::to_string(getpid());
    std::system(("mkdir -p '" + folder + "'").c_str());

    const char *names[3] = {"text", "Shift-JIS text", "binary"};
    std::vector<std::string> corpora, paths;
    for (int k = 0; k < 3; ++k) {
        corpora.push_back(Corpus(k, bytes));
        paths.push_back(folder + "/corpus" + std::to_string(k));
        FILE *f = std::fopen(paths.back().c_str(), "wb");
        std::fwrite(corpora.back().data(), 1, corpora.back().size(), f);
        std::fclose(f);
    }
    std::printf("viewer index: %zu MB per file, %d runs after a warm-up, medians\n", megabytes, runs);
    std::printf("%-16s %10s %10s %10s %12s %10s\n", "data", "lines", "wc -l s", "index s", "index MB/s", "wc/index");
    for (int k = 0; k < 3; ++k) {
        int lines = 0;
        TimeWc(paths[std::size_t(k)]);
        TimeIndex(corpora[std::size_t(k)], lines);
        std::vector<double> wc, ours;
        for (int r = 0; r < runs; ++r) {
            wc.push_back(TimeWc(paths[std::size_t(k)]));
            ours.push_back(TimeIndex(corpora[std::size_t(k)], lines));
        }
        const double w = Median(wc), o = Median(ours);
        std::printf("%-16s %10d %10.3f %10.3f %12.0f %10.2f\n", names[k], lines, w, o, double(bytes) / 1e6 / o, w / o);
    }
    std::printf("peak memory after indexing: %ld MiB (the three corpora are %zu MB of it)\n", PeakKiB() / 1024,
                3 * megabytes);

    // The window: open (index with its progress pumps), End, and a search that finds nothing.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    AppSettings::Global().m_searchHistory = {"no such text here"};
    std::printf("\n%-16s %10s %10s %12s %14s\n", "viewer window", "open s", "End ms", "search s", "hex search s");
    for (int k = 0; k < 3; ++k) {
        std::vector<double> open, end, search, hexSearch;
        for (int r = 0; r < runs; ++r) {
            MemoryBlock block = MemoryBlock::Allocate(bytes + 1);
            std::memcpy(block.data(), corpora[std::size_t(k)].data(), bytes);
            auto start = Clock::now();
            COutView *v = COutView::Open(nullptr, "C:\\corpus.txt", std::move(block), uint32_t(bytes));
            open.push_back(Seconds(start));
            if (!v) return 1;
            v->PaintPending();
            start = Clock::now();
            Key(v, Qt::Key_End);
            end.push_back(Seconds(start) * 1000);
            Key(v, Qt::Key_Home);
            start = Clock::now();
            v->Search(false);
            search.push_back(Seconds(start));
            Key(v, Qt::Key_Tab);
            start = Clock::now();
            v->Search(false);
            hexSearch.push_back(Seconds(start));
            v->Close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("%-16s %10.3f %10.2f %12.3f %14.3f\n", names[k], Median(open), Median(end), Median(search),
                    Median(hexSearch));
    }
    std::printf("peak memory: %ld MiB\n", PeakKiB() / 1024);
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
