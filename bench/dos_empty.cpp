// A DOS program that does nothing: the start code and the C library of the
// DOS build, then main returns 0. bench/dos_run.sh times DUVINER against it.
int main() { return 0; }
