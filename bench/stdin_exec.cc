// SPDX-License-Identifier: MIT
// tarn_stdin_exec: runs a command with a file as its standard input.
//
//   tarn_stdin_exec FILE COMMAND [ARGUMENT...]
//
// hyperfine can time a command without a shell, but then cannot redirect its
// input; a shell adds its own start-up, which hyperfine's correction removes
// only roughly, and on a start-up of a few milliseconds that error decides
// the ratio. This program opens the file and replaces itself with the
// command, so the only cost it adds is one exec of a small static binary,
// the same for tarn-clean and for the `cat` it is compared with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: tarn_stdin_exec FILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) {
    std::perror(argv[1]);
    return 127;
  }
  execvp(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
