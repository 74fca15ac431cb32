// DUVBBS: the list of other bulletin boards, "DUVBBS.ASC".
#include "bbs_list.h"
#include "frame.h"

int main() { start_program("DUVBBS  "); run_bbs_list(); }
