// The install road: the menu command record goes into the host's menu file.
// Not built yet: the run ends without installing anything.
#include "updater.h"

void install_menu_command() {}
