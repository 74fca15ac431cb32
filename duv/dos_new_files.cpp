// The DOS new files of a board's tree: found beside their names and put in
// place where the name is gone.
#include "dos_new_files.h"

#include "duv_platform.h"
#include "line_file.h"
#include "list_model.h"
#include "names.h"
#include "platform.h"

std::string dos_new_file(std::string_view name)
{
    std::string path = complete_name_quietly(dollar_name(std::string(name)));
    return !path.empty() && exists(path) && !is_directory(path) ? path : std::string();
}

void roll_forward(const target& t, bool locked)
{
    auto alone = [&] { return !dos_new_file(t.file->name).empty() && !exists(complete_name(t.file->name)); };
    if (!alone())
        return;
    if (!locked) {
        take_program_lock(t);
        if (!alone())
            return;  // a run put it in place meanwhile
    }
    std::string path = complete_name(t.file->name), from = dos_new_file(t.file->name);
    std::string from_name = base_of(from);
    if (failure kind = os().rename(from, path); kind != failure::none)
        fail(t.given + ": missing, and its new contents in " + from_name + " could not be put in its place (" +
             std::string(failure_name(kind)) + "); nothing changed");
    if (failure kind = os().sync_directory(directory_of(path)); kind != failure::none)
        fail(t.given + ": put in place from " + from_name + ", but not flushed to the disk (" +
             std::string(failure_name(kind)) + "); nothing else changed");
    now_done(t.given + " was put in place from " + from_name);
}
