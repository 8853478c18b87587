#pragma once

namespace morvi {

// Called once at start, before any thread: a studio's hosts hold seven
// sockets each. The soft limit on open files (256 on macOS, 1024 on many
// Linux desktops) is raised to the hard one, and the descriptor table is
// grown to `reserve` entries (or the limit, if lower) now. Growing it later,
// while other threads run, waits for the kernel's RCU grace period: stalls of
// up to 20 ms were seen as a hundred hosts connected.
void prepareDescriptors(int reserve = 4096);

}  // namespace morvi
