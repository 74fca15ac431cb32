// DUVFILE: the file-request list, "FILES.DAT".
#include "frame.h"
#include "updater_values.h"

int main() { start_program(duvfile_values.program_name); run_updater(duvfile_values); }
