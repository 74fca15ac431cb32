// How a channel holds its file: read line by line (input), written anew
// (output), or written after the old contents (append).
#pragma once

enum class file_mode { input, output, append };
