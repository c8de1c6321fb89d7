// A reader that cannot be trusted with the program's memory runs in a child process: a library
// that parses an old binary format from outside may crash, overrun or hang on a damaged file,
// and that must cost the user a "damaged file" message, never the program and its unsaved work.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct ChildReaderLimits {
    int seconds = 20;                         // wall time, and processor time in the child
    size_t extraMemoryBytes = size_t{512} << 20;  // address space the child may add to the parent's
    size_t maxOutputBytes = size_t{256} << 20;    // what the parent takes from it
};

// Runs `read` in a forked child. What it appends to its argument is handed back in `output`
// when it answers true and the child ends normally within the limits; any crash, signal,
// limit or time-out answers false (the child is killed and reaped either way).
bool ReadInChildProcess(const std::function<bool(std::string&)>& read, std::string& output,
                        const ChildReaderLimits& limits);
