// The source tree in floors: every include of a source folder names a folder on its own floor or
// below, headers of the logic folders include no Qt, and no files include each other in a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowest first; a folder may include only folders of a lower or equal rank.
const std::vector<std::string> kFloors = {"platform", "res",   "settings", "lzh",    "archive",
                                          "dialogs",  "image", "viewer",   "screen", "app"};
// These names must match entries of kFloors. A folder missing here, such as platform or dialogs,
// may include Qt without a fault.
const std::set<std::string> kWithoutQt = {"settings", "lzh", "archive", "image"};

// One include directive; line counts from 1, so a fault can be reported as path:line.
struct Include {
    std::string target;  // as written between the quotes
    int line = 0;
    bool angle = false;
};

struct SourceFile {
    std::string path;  // relative to the source root, '/' separators
    std::vector<Include> includes;
};

// Reads the text line by line without preprocessing, so a directive under a false #if counts as
// well. A folder that does not exist adds no files and no error.
std::vector<SourceFile> ReadTree(const fs::path &root, const std::vector<std::string> &folders) {
    // Group 1 is the opening delimiter, which tells angle from quoted; group 2 is the target.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<SourceFile> files;
    for (const std::string &folder : folders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
            SourceFile file;
            file.path = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            for (int n = 1; std::getline(in, text); ++n) {
                std::smatch m;
                if (std::regex_search(text, m, kInclude)) file.includes.push_back({m[2].str(), n, m[1].str() == "<"});
            }
            files.push_back(std::move(file));
        }
    }
    return files;
}

// "image/Dib.h" gives "image"; a path without a slash comes back whole.
std::string FloorOf(const std::string &path) { return path.substr(0, path.find('/')); }

// Position in kFloors, so "settings" is 2; -1 for a folder outside the list, such as "archivers".
int Rank(const std::string &floor) {
    auto it = std::find(kFloors.begin(), kFloors.end(), floor);
    return it == kFloors.end() ? -1 : static_cast<int>(it - kFloors.begin());
}

// What an include of file names in the tree ("folder/Name.h"), or "" for a system header.
std::string Resolve(const fs::path &root, const SourceFile &file, const Include &inc) {
    if (inc.angle) return {};
    const fs::path here = fs::path(file.path).parent_path();
    // The includer's own folder wins, as with a quoted include. Normalising matters for FloorOf:
    // "image/../platform/Cp932.h" becomes "platform/Cp932.h" and is judged as platform, not image.
    if (fs::exists(root / here / inc.target)) return (here / inc.target).lexically_normal().generic_string();
    // Inside archivers, "common/X.h" stands for "archivers/common/X.h". It is returned without
    // checking that the file exists.
    if (inc.target.rfind("common/", 0) == 0 && file.path.rfind("archivers/", 0) == 0) return "archivers/" + inc.target;
    if (fs::exists(root / inc.target)) return fs::path(inc.target).lexically_normal().generic_string();
    return {};
}

// Header and source of one name in one folder count as one unit.
std::string Unit(const std::string &path) { return fs::path(path).replace_extension().generic_string(); }

}  // namespace

// Faults are collected and asserted once at the end, so one run lists them all.
TEST(SourceFloors, IncludesRunDownwardOnly) {
    const fs::path root = TANSU_SOURCE_DIR;
    std::vector<std::string> faults;
    for (const SourceFile &file : ReadTree(root, kFloors)) {
        const std::string floor = FloorOf(file.path);
        for (const Include &inc : file.includes) {
            const std::string at = file.path + ":" + std::to_string(inc.line) + " " + inc.target;
            if (inc.angle) {
                // Q followed by a capital marks a Qt class header such as QWidget. The cast is
                // needed because isupper is undefined for negative char values.
                if (kWithoutQt.count(floor) && inc.target.size() > 1 && inc.target[0] == 'Q' &&
                    std::isupper(static_cast<unsigned char>(inc.target[1])))
                    faults.push_back(at + ": Qt in a logic folder");
                continue;
            }
            const std::string target = Resolve(root, file, inc);
            if (target.empty()) continue;  // generated (moc) or not in the tree
            // A rank of -1 is a fault too: a floor may not include archivers or plugins. Otherwise
            // image (6) may include dialogs (5), but dialogs including image is a fault.
            if (Rank(FloorOf(target)) < 0 || Rank(FloorOf(target)) > Rank(floor))
                faults.push_back(at + ": " + floor + " includes " + FloorOf(target));
        }
    }
    // These two folders have no rank, so they are held to a fixed list of permitted targets
    // instead.
    for (const SourceFile &file : ReadTree(root, {"archivers", "plugins"})) {
        const std::string base = FloorOf(file.path);
        for (const Include &inc : file.includes) {
            const std::string target = Resolve(root, file, inc);
            if (target.empty()) continue;
            const std::string floor = FloorOf(target);
            const bool allowed = floor == base || floor == "platform" || (base == "archivers" && floor == "lzh");
            if (!allowed)
                faults.push_back(file.path + ":" + std::to_string(inc.line) + " " + inc.target + ": " + base +
                                 " includes " + floor);
        }
    }
    // The lambda runs only when the expectation fails.
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const auto &f : faults) all += f + "\n";
        return all;
    }();
}

TEST(SourceFloors, NoUnitsIncludeEachOtherInACircle) {
    const fs::path root = TANSU_SOURCE_DIR;
    std::vector<std::string> folders = kFloors;
    folders.insert(folders.end(), {"archivers", "plugins"});
    std::map<std::string, std::set<std::string>> edges;
    for (const SourceFile &file : ReadTree(root, folders)) {
        const std::string from = Unit(file.path);
        // Enters the unit even when it includes nothing, so the search visits it.
        edges[from];
        for (const Include &inc : file.includes) {
            const std::string target = Resolve(root, file, inc);
            // Dib.cpp including Dib.h stays within one unit; kept as an edge, it would be reported
            // as a circle.
            if (!target.empty() && Unit(target) != from) edges[from].insert(Unit(target));
        }
    }
    // Depth-first search; a back edge closes a circle.
    std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
    // Holds exactly the units in state 1, in the order they were entered.
    std::vector<std::string> path;
    std::vector<std::string> circles;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const std::string &)> visit = [&](const std::string &unit) {
        state[unit] = 1;
        path.push_back(unit);
        for (const std::string &next : edges[unit]) {
            if (state[next] == 1) {
                std::string circle;
                // With a, b, c on the path and c including b, this gives "b -> c -> b"; a is left
                // out.
                for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
                    circle += *it + " -> ";
                circles.push_back(circle + next);
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        // A finished unit is not walked again, so each edge is followed once and each back edge
        // gives one report.
        state[unit] = 2;
    };
    // visit may add entries to edges for units that were not read; std::map keeps iterators valid
    // on insertion, so this loop can continue.
    for (const auto &[unit, targets] : edges)
        if (state[unit] == 0) visit(unit);
    EXPECT_TRUE(circles.empty()) << [&] {
        std::string all;
        for (const auto &c : circles) all += c + "\n";
        return all;
    }();
}
