#pragma once
// How much memory the program under test holds, as the kernel counts it.
#include <sys/types.h>

namespace quadrimo::test {

// Peak and current resident memory of a process in kB, from /proc.
struct Memory {
    long peak_kb = 0, now_kb = 0;
};
Memory memory_of(pid_t pid);

}  // namespace quadrimo::test
