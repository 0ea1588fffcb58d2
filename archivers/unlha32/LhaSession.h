// One run of the main entry: its options, names, output text and result.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LhaOptions.h"
#include "common/CommandLine.h"
#include "common/ErrorCodes.h"
#include "common/OutputBuffer.h"
#include "platform/ArchiverApi.h"

namespace unlha {

struct Session {
    Session(TansuWindow w, archivers::OutputBuffer &o) : owner(w), out(o) {}
    TansuWindow owner;
    archivers::OutputBuffer &out;
    Options opt;
    std::string archive;  // DOS path, absolute
    std::string folder;   // x/e/s: destination; a/u/m: base for names without one
    std::vector<archivers::NameSpec> names;
    int result = archivers::kOk;
    bool warning = false;  // something was skipped: 0x8008 instead of 0

    void Say(const std::string &cp932Line) { out.Append(cp932Line + "\r\n"); }
    // Records an error (the first one decides the result) and its message.
    int Fail(int code, const std::string &message) {
        if (result == archivers::kOk) result = code;
        Say(message);
        return result;
    }
    bool Questions() const { return !opt.yesToAll && !opt.quiet; }
};

// A yes/no question through the owner window; without a GUI (or with questions off) the answer
// is noGuiAnswer.
bool Confirm(Session &s, bool ask, const std::string &question, bool noGuiAnswer);

// Entry of the command language; returns the result code.
int RunCommand(TansuWindow owner, const std::string &line, archivers::OutputBuffer &out);

int ListArchive(Session &s);
int TestArchive(Session &s);
int ExtractArchive(Session &s);
int AddToArchive(Session &s);
int DeleteFromArchive(Session &s);
int RenameInArchive(Session &s);
int MakeSelfExtracting(Session &s);

// Indices of the members a command's names choose, in archive order; every member, without a list,
// when no name is given.
class MemberSelection {
public:
    class Iterator {
    public:
        Iterator(const MemberSelection &s, std::size_t at) : m_s(&s), m_at(at) {}
        std::size_t operator*() const { return m_s->m_every ? m_at : m_s->m_picked[m_at]; }
        Iterator &operator++() {
            ++m_at;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_at != other.m_at; }

    private:
        const MemberSelection *m_s;
        std::size_t m_at;
    };
    static MemberSelection Every(std::size_t count) {
        MemberSelection s;
        s.m_every = true;
        s.m_count = count;
        return s;
    }
    void Add(std::size_t index) { m_picked.push_back(index); }
    std::size_t size() const { return m_every ? m_count : m_picked.size(); }
    bool empty() const { return size() == 0; }
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

private:
    bool m_every = false;
    std::size_t m_count = 0;
    std::vector<std::size_t> m_picked;
};

// Member selection by the command's names over count members given by name(i) (all members when
// no name is given); nameUsed tells which names chose a member.
MemberSelection SelectMembers(const Session &s, std::size_t count,
                              const std::function<std::string_view(std::size_t)> &name,
                              std::vector<bool> *nameUsed = nullptr);

}  // namespace unlha
