// Name completion on arbitrary bytes, over a small tree with names stored
// in either letter case. The quiet completion and the one that stops must
// agree, and a completed path must keep to the name rules: no component
// from the name beyond 8.3, none that begins with a dot (so no name can
// reach the new file of a rewrite).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "frame.h"
#include "line_file.h"
#include "memory_platform.h"

namespace {

bool is_eight_three(const std::string& part)
{
    std::size_t dot = part.find('.');
    if (dot == std::string::npos)
        return !part.empty() && part.size() <= 8;
    return dot >= 1 && dot <= 8 && part.size() - dot - 1 <= 3 && part.find('.', dot + 1) == std::string::npos;
}

bool keeps_the_rules(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return false;
    std::size_t start = 1;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part.empty() || part[0] == '.' || !is_eight_three(part))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size);
    memory_platform disk;
    disk.make_directory("/BBS/MISC");
    disk.make_directory("/BBS/menu");
    disk.put_file("/BBS/MISC/lines.dat", "");
    disk.put_file("/BBS/MISC/LINES.DAT", "");
    disk.put_file("/BBS/MISC/Duviner.Asw", "");
    disk.put_file("/BBS/MISC/.LINES.DAT.new", "");
    disk.put_file("/BBS/menu/auto.mnu", "");
    disk.current = "/BBS/MISC";

    std::string quiet;
    {
        scoped_platform use(disk);
        quiet = complete_name_quietly(name);
    }
    if (!quiet.empty() && !keeps_the_rules(quiet) && quiet != "/")
        std::abort();

    std::string stopping;
    run_outcome ran = run_in_memory(disk, [&] {
        start_program("FUZZ    ");
        stopping = complete_name(name);
        end_program();
    });
    if (ran.crashed || disk.open_handles() != 0)
        std::abort();
    if (quiet.empty() ? ran.status != 52 && ran.status != 64 && ran.status != 68
                      : ran.status != 0 || stopping != quiet)
        std::abort();
    return 0;
}
