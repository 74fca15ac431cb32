// The install road: the program's menu command goes into the host's menu
// file "AUTO.MNU", in the MENU directory beside MISC.
//
// The way there and back is by name through the command interpreter, as
// the host's tree is laid out: "CD..", "CD MENU", then "CD..", "CD MISC".
// The starting directory is not remembered. A directory change that cannot
// be made is the interpreter's complaint on the screen and nothing more, so
// without a MENU directory the record lands in the directory above MISC.
#include "frame.h"
#include "line_file.h"
#include "updater.h"

// Both rolling programs append to the menu file; this lock is for the append alone.
static constexpr std::string_view menu_lock = "AUTO.LCK";

void install_menu_command()
{
    run_command("CD..");
    run_command("CD MENU");
    take_lock(menu_lock);
    open_file("AUTO.MNU", 2, file_mode::append);
    for (std::string_view line : menu_command_record)
        write_line(2, line);
    close_file(2);
    let_go_lock(menu_lock);
    run_command("CD..");
    run_command("CD MISC");
}
