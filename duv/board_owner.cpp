// The owner of a file that duv makes anew: that of the board's answer file,
// or of its directory.
#include "board_owner.h"

#include <string>

#include "names.h"
#include "platform.h"

void give_board_owner(std::string_view name, std::string_view answer_file)
{
    std::string path = complete_name_quietly(name), answer = complete_name_quietly(answer_file);
    file_status made, like;
    if (path.empty() || os().status(path, true, made) != failure::none || !made.has_owner)
        return;
    bool has_answer = !answer.empty() && os().status(answer, true, like) == failure::none && !like.is_directory;
    if (!has_answer && os().status(".", true, like) != failure::none)
        return;
    if (!like.has_owner || (like.owner == made.owner && like.group == made.group))
        return;
    int handle = -1;
    if (os().open(path, open_how::read, 0, handle) != failure::none)
        return;
    os().set_owner(handle, like.owner, like.group);
    os().close(handle);
}
