/*
 * Lists and watches processes by reading the text files and links under /proc. A snapshot walks
 * the numbered folders there, takes the parent id from each stat file and the name from the exe
 * link, and sorts the result by id. Holding a process keeps no system resource: it remembers the
 * id and start time, and each later check reads the stat file again and compares. The finder has
 * no state of its own, so its calls need no particular order.
 */
#include "platform/ProcessFinder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Processes come from /proc: a process's executable name is the file name of its "exe" link, or
// its short name ("comm") when the link cannot be read (another user's process).

namespace orvantide::platform
{
namespace
{
    // Gives an empty string when the file cannot be opened, the same as for an empty line;
    // readStat relies on this to notice a process that has gone.
    std::string readFirstLine (const std::string& path)
    {
        std::ifstream file (path);
        std::string line;
        std::getline (file, line);
        return line;
    }

    // Tries the exe link first because the short name is cut by the kernel to 15 characters, so a
    // longer executable name would not match in full.
    std::string executableNameOf (const std::string& processFolder)
    {
        char target[PATH_MAX + 1] = {};
        const auto length = ::readlink ((processFolder + "/exe").c_str(), target, PATH_MAX);

        if (length > 0)
        {
            // readlink adds no terminating zero, so the string is built from the returned length.
            std::string path (target, static_cast<std::size_t> (length));
            const std::string deleted = " (deleted)";

            // The kernel appends this mark when the executable was removed or replaced while
            // running. "/usr/bin/nautilus (deleted)" has 27 characters, is cut to 17, and so gives
            // "nautilus" like an untouched file.
            if (path.size() > deleted.size()
                && path.compare (path.size() - deleted.size(), deleted.size(), deleted) == 0)
                path.resize (path.size() - deleted.size());

            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
            // is kept.
            return path.substr (path.find_last_of ('/') + 1);
        }

        return readFirstLine (processFolder + "/comm");
    }

    /** The state letter, the parent id and the start time (in clock ticks since boot) from
        /proc/<id>/stat; false when the process has gone. The name field may hold blanks and
        brackets, so the fields are read after its last ')'. */
    bool readStat (int processId, char& state, int& parentId, unsigned long long& startTime)
    {
        const auto text = readFirstLine ("/proc/" + std::to_string (processId) + "/stat");
        const auto nameEnd = text.rfind (')');

        if (nameEnd == std::string::npos)
            return false;

        // The text now starts at field 3, the state; reading a char skips the blank before it. For
        // a process named "a) b" the line "42 (a) b) S 1 ..." still gives state S and parent 1.
        std::istringstream fields (text.substr (nameEnd + 1));
        fields >> state >> parentId;

        std::string skipped;
        // Fields 5 to 21 are passed over as text, 17 in all, which leaves the stream at field 22,
        // the start time. A line that ends early sets the fail state, and the function returns
        // false.
        for (int field = 5; field < 22 && fields; ++field)
            fields >> skipped;

        fields >> startTime;
        return ! fields.fail();
    }

    // Accepts digits only, so "1234" passes while "self" and "." do not; the atoi in snapshot
    // depends on this.
    bool isProcessFolderName (const char* name)
    {
        if (name == nullptr || *name == 0)
            return false;

        for (const char* c = name; *c != 0; ++c)
            if (! std::isdigit ((unsigned char) *c))
                return false;

        return true;
    }

    // Id and start time together identify the process. Nothing is kept open, so the system may
    // reuse the id while this object lives.
    class LinuxHeldProcess final : public HeldProcess
    {
    public:
        LinuxHeldProcess (int processId, unsigned long long started)
            : id (processId)
            , startTime (started)
        {
        }

        bool stillRuns() override
        {
            char state = 0;
            int parent = 0;
            unsigned long long started = 0;
            // readStat must come first, since it fills the values compared after it. A zombie (Z)
            // keeps its stat file until its parent collects it, so a readable file alone does not
            // mean that the process runs.
            return readStat (id, state, parent, started) && started == startTime && state != 'Z'
                   && state != 'X';
        }

    private:
        int id;
        unsigned long long startTime;
    };

    class LinuxProcessFinder final : public IProcessFinder
    {
    public:
        std::optional<std::vector<ProcessEntry>> snapshot() override
        {
            DIR* folder = ::opendir ("/proc");

            if (folder == nullptr)
                return std::nullopt;

            std::vector<ProcessEntry> entries;

            while (const auto* item = ::readdir (folder))
            {
                if (! isProcessFolderName (item->d_name))
                    continue;

                ProcessEntry entry;
                entry.id = std::atoi (item->d_name);

                char state = 0;
                unsigned long long started = 0;

                // The parent id is written straight into the entry here; the start time and state
                // are read but not used for the list.
                if (! readStat (entry.id, state, entry.parentId, started))
                    continue; // ended while the list was read

                entry.executableName = executableNameOf (std::string ("/proc/") + item->d_name);
                entries.push_back (std::move (entry));
            }

            ::closedir (folder);

            // readdir promises no order, so sorting by id gives callers a stable one.
            std::sort (
                entries.begin(), entries.end(), [] (const auto& a, const auto& b) { return a.id < b.id; });
            return entries;
        }

        std::unique_ptr<HeldProcess> hold (int processId) override
        {
            char state = 0;
            int parent = 0;
            unsigned long long started = 0;

            // A zombie has already ended, so it is refused like a process that is not there. The
            // start time read here is the one that later checks must match.
            if (processId <= 0 || ! readStat (processId, state, parent, started) || state == 'Z')
                return nullptr;

            return std::make_unique<LinuxHeldProcess> (processId, started);
        }

        int currentProcessId() override { return (int) ::getpid(); }
    };

    std::string lowerCase (std::string text)
    {
        std::transform (
            text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }
} // namespace

IProcessFinder& systemProcessFinder()
{
    // Created on the first call; the language makes that initialisation happen once even when
    // several threads arrive together.
    static LinuxProcessFinder finder;
    return finder;
}

std::string executableSuffix() { return {}; }

bool isDesktopShellName (const std::string& executableName)
{
    static const char* const shells[] = { "nautilus", "nemo",       "caja",        "dolphin",    "thunar",
                                          "pcmanfm",  "pcmanfm-qt", "gnome-shell", "plasmashell" };
    // The whole name must match after lowering its case: "Nautilus" is found, "nautilus-desktop"
    // is not.
    const auto name = lowerCase (executableName);

    return std::any_of (
        std::begin (shells), std::end (shells), [&name] (const char* shell) { return name == shell; });
}
} // namespace orvantide::platform
