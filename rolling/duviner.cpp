// DUVINER: the one-liner wall, "LINES.DAT".
#include "frame.h"
#include "updater_values.h"

int main() { start_program(duviner_values.program_name); run_updater(duviner_values); }
