// The CPUs this process may use, behind the default thread count
// (usableCpus in frame.h): the CPUs it may run on, and a CPU quota of its
// control group where there is one; and the cache of a core, behind the
// height of the frame's band groups. Visible to the tests, which hand the
// readers a folder of made-up system files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whole CPUs for a quota of `quota` microseconds every `period`, rounded up
// (2.5 CPUs give 3); 0 when either is not above 0: no quota.
int quotaCpus(int64_t quota, int64_t period);

// The tightest CPU quota on this process's control group and the groups
// above it that it can see, in whole CPUs; 0 when there is none. Read from
// /proc/self/cgroup and /proc/self/mountinfo, then the cgroup v2 cpu.max or
// v1 cpu.cfs_quota_us and cpu.cfs_period_us; a file that is missing or
// unreadable means no quota there. Every path is read below `root` ("" for
// the system's own files).
int cgroupCpuQuota(const std::string& root);

// The CPUs to draw on: the CPUs the process may run on, no more than the
// quota allows (0: no quota), at least 1 and at most MAX_FRAME_THREADS.
int cpusToUse(int affinityCpus, int quotaCpus);
// The same for this process, from the system's own files: usableCpus
// where the build has threads.
int processCpus();

// The data (or unified) cache of the given level (2: a core's own, 3: the
// last level, shared) that cpu0 sits behind, in bytes, as the system
// describes it (Linux: the sysfs cache folders below `root`, "" for the
// system's own; Windows: the processor information); 0 where it does not
// say.
size_t cacheBytes(const std::string& root, int level);
