// The floor for reading an answer file: nothing but read(2) of 512 bytes at
// a time until the end, the block size that the programs' channels use.
// Prints the byte count so that a wrong file shows.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_read FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    char buffer[512];
    unsigned long long total = 0;
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            std::perror("read");
            return 1;
        }
        if (got == 0)
            break;
        total += static_cast<unsigned long long>(got);
    }
    close(fd);
    std::printf("%llu\n", total);
    return 0;
}
