// The default thread count's arithmetic: a control group's CPU quota read
// from made-up system files (cgroup v2 and v1, nested groups, a container's
// view, files missing or wrong), rounded up to whole CPUs, and the smaller
// of it and the CPUs the process may run on; and the caches' sizes.
#include "frame/cpus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "frame/frame.h"

namespace {

// The result is the quota divided by the period, rounded up: 250000 / 100000 is 2.5 and gives 3,
// and a quota of 1 still gives one whole CPU. A zero or negative quota or period gives 0, which
// cpusToUse takes as no limit. The INT64_MAX row has a quotient far beyond 32 bits, which must
// stop at INT32_MAX instead of being cut to its low bits.
TEST(Cpus, AQuotaIsRoundedUpToWholeCpus) {
    const struct {
        int64_t quota, period;
        int cpus;
    } cases[] = {
        {250000, 100000, 3}, {200000, 100000, 2},       {100000, 100000, 1}, {1, 100000, 1},
        {150000, 50000, 3},  {-1, 100000, 0},           {0, 100000, 0},      {100000, 0, 0},
        {100000, -5, 0},     {INT64_MAX, 1, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quotaCpus(c.quota, c.period), c.cpus) << c.quota << " every " << c.period;
    }
}

// A quota of 0 sets no limit, so 15 and 0 give 15, while 15 and 3 give 3. The result is then held
// between 1 and MAX_FRAME_THREADS, so an affinity of 0 still gives one thread. The rows also bind
// that constant: the first needs it to be at least 15, and the last, whose smaller value is 100,
// needs it to be at most 100.
TEST(Cpus, TheCpusToUseAreTheSmallerOfAffinityAndQuotaWithinTheThreadRange) {
    const struct {
        int affinity, quota, cpus;
    } cases[] = {
        {15, 0, 15},
        {15, 3, 3},
        {2, 8, 2},
        {1, 4, 1},
        {0, 0, 1},
        {200, 0, MAX_FRAME_THREADS},
        {200, 100, MAX_FRAME_THREADS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpusToUse(c.affinity, c.quota), c.cpus) << c.affinity << ", quota " << c.quota;
    }
}

// The mounts of a pure cgroup v2 system, of v1 with cpu and cpuacct
// together, and of a hybrid one (v1 controllers beside an empty v2).
const char* const V2_MOUNT = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// Some of these lines carry an optional field such as shared:9 before the lone dash and others
// have none, so the file system type has to be found from the dash, not by counting fields. The
// controllers are named in the options at the very end.
const char* const V1_MOUNTS =
    "24 23 0:21 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "31 24 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "32 24 0:28 / /sys/fs/cgroup/memory rw,relatime shared:10 - cgroup cgroup rw,memory\n";
// Here cpu and cpuacct are mounted apart, and the cgroup2 mount sits in a folder of its own, so
// the quota has to be looked up under the mount whose last options name cpu.
const char* const HYBRID_MOUNTS =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

using Files = std::vector<std::pair<std::string, std::string>>;

// One made-up system: the files that exist under its root and the answer they must give. A file
// left out of the list is missing from that system, which is how the failure cases are made.
struct QuotaCase {
    const char* name;
    // Paths must not start with a slash: joining an absolute path to the root drops the root, and
    // the test would then write to the real system.
    Files files;  // path under the root, contents
    // Whole CPUs after rounding up; 0 where there is no quota or it can't be read.
    int cpus;
};

// A group's folder is the mount point plus the group's path below the mount's root:
// /user.slice/job at /sys/fs/cgroup is read from sys/fs/cgroup/user.slice/job, and /docker/4f2a
// under a mount rooted at /docker/4f2a from the mount point itself. The smallest quota on the way
// up counts, so 6 CPUs on the parent and 4 on the group give 4. In the mount table \040 stands for
// a space, so that case's folder is "cg two". Half-written or unreadable values count as no quota,
// on the parent too.
const QuotaCase QUOTA_CASES[] = {
    {"v2 without a quota",
     {{"proc/self/cgroup", "0::/user.slice/job\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}},
     0},
    {"v2 with 2.5 CPUs",
     {{"proc/self/cgroup", "0::/user.slice/job\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/user.slice/job/cpu.max", "250000 100000\n"}},
     3},
    {"v2 with half a CPU",
     {{"proc/self/cgroup", "0::/job\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/job/cpu.max", "50000 100000\n"}},
     1},
    {"v2 with the quota on a parent group",
     {{"proc/self/cgroup", "0::/user.slice/job\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/user.slice/cpu.max", "200000 100000\n"},
      {"sys/fs/cgroup/user.slice/job/cpu.max", "max 100000\n"}},
     2},
    {"v2 with quotas on the group and its parent",
     {{"proc/self/cgroup", "0::/user.slice/job\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/user.slice/cpu.max", "600000 100000\n"},
      {"sys/fs/cgroup/user.slice/job/cpu.max", "400000 100000\n"}},
     4},
    // A container with its own control group namespace sees its group as the root.
    {"v2 in a container's namespace",
     {{"proc/self/cgroup", "0::/\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/cpu.max", "150000 100000\n"}},
     2},
    // Without one, its group's path is the host's, and the mount shows that group.
    {"v2 with the mount showing the container's group",
     {{"proc/self/cgroup", "0::/docker/4f2a\n"},
      {"proc/self/mountinfo", "40 30 0:26 /docker/4f2a /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
      {"sys/fs/cgroup/cpu.max", "300000 100000\n"}},
     3},
    {"v2 at a mount point with a space",
     {{"proc/self/cgroup", "0::/job\n"},
      {"proc/self/mountinfo", "30 25 0:26 / /cg\\040two rw - cgroup2 cgroup2 rw\n"},
      {"cg two/job/cpu.max", "100000 100000\n"}},
     1},
    {"v1 with cpu and cpuacct together",
     {{"proc/self/cgroup", "5:memory:/job\n4:cpu,cpuacct:/job\n0::/job\n"},
      {"proc/self/mountinfo", V1_MOUNTS},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "150000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     2},
    {"v1 without a quota",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/job\n"},
      {"proc/self/mountinfo", V1_MOUNTS},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
     0},
    {"v1 with a 50 ms period",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/job\n"},
      {"proc/self/mountinfo", V1_MOUNTS},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "50000\n"}},
     4},
    {"hybrid, the quota on the v1 cpu controller",
     {{"proc/self/cgroup", "3:cpuacct:/job\n1:cpu:/job\n0::/job\n"},
      {"proc/self/mountinfo", HYBRID_MOUNTS},
      {"sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "250000\n"},
      {"sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000\n"},
      {"sys/fs/cgroup/unified/job/cgroup.procs", "1\n"}},
     3},
    {"no control group file", {{"proc/self/mountinfo", V2_MOUNT}}, 0},
    {"no mount table",
     {{"proc/self/cgroup", "0::/job\n"}, {"sys/fs/cgroup/job/cpu.max", "1 1\n"}},
     0},
    {"no cpu.max in the group",
     {{"proc/self/cgroup", "0::/job\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/job/cgroup.procs", "1\n"}},
     0},
    {"v1 with the period missing",
     {{"proc/self/cgroup", "4:cpu,cpuacct:/job\n"},
      {"proc/self/mountinfo", V1_MOUNTS},
      {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "150000\n"}},
     0},
    {"a cpu.max that is not two numbers",
     {{"proc/self/cgroup", "0::/a/b\n"},
      {"proc/self/mountinfo", V2_MOUNT},
      {"sys/fs/cgroup/a/cpu.max", "250000\n"},
      {"sys/fs/cgroup/a/b/cpu.max", "lots 100000\n"}},
     0},
    {"a quota only on a controller other than cpu",
     {{"proc/self/cgroup", "5:memory:/job\n"},
      {"proc/self/mountinfo", V1_MOUNTS},
      {"sys/fs/cgroup/memory/job/cpu.cfs_quota_us", "100000\n"},
      {"sys/fs/cgroup/memory/job/cpu.cfs_period_us", "100000\n"}},
     0},
};

// Holds no state; it only makes each row a test of its own, with its own folder and its own pass
// or failure.
class CgroupQuota : public testing::TestWithParam<QuotaCase> {};

TEST_P(CgroupQuota, IsReadFromTheProcessesOwnGroup) {
    // mkdtemp writes the folder's name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/spinlab-cpus-test-XXXXXX";
    // Stops here on failure, before any file is written under a folder that was never made.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path root = folder;
    for (const auto& [path, contents] : GetParam().files) {
        // An ofstream does not create folders, so the parents come first; those already made for
        // an earlier file are left as they are.
        std::filesystem::create_directories((root / path).parent_path());
        // The stream is a temporary, closed at the end of this statement, so the contents are on
        // disk before the quota is read.
        std::ofstream(root / path, std::ios::binary) << contents;
    }
    // An EXPECT, so a wrong answer still goes on to the removal of the folder.
    EXPECT_EQ(cgroupCpuQuota(root.string()), GetParam().cpus) << GetParam().name;
    std::filesystem::remove_all(root);
}

std::string caseName(const testing::TestParamInfo<QuotaCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, CgroupQuota, testing::ValuesIn(QUOTA_CASES), caseName);

// The caches behind the band groups' height: cpu0's cache of a level, data
// or unified (never the instruction cache), its size in bytes, K or M; 0
// where the system does not say or says it wrong.
TEST(Cpus, ACacheOfALevelIsReadFromTheSystemsCacheFolders) {
    using Cache = std::vector<std::string>;  // level, type, size
    // A cache's place in the list is its index folder, not its level: in the first row the level 2
    // cache is index2, in the second it is index0. 1024K is 2^20 bytes and 65536 without a letter
    // is taken as it stands.
    const struct {
        const char* what;
        std::vector<Cache> caches;  // index0, index1, ...
        size_t level2, level3;
    } cases[] = {
        {"a core's own and a shared cache",
         {{"1", "Data", "48K"},
          {"1", "Instruction", "32K"},
          {"2", "Unified", "1024K"},
          {"3", "Unified", "32768K"}},
         size_t(1) << 20,
         size_t(32) << 20},
        {"sizes in M and plain bytes",
         {{"2", "Data", "2M"}, {"3", "Unified", "65536"}},
         size_t(2) << 20,
         65536},
        {"an instruction cache only", {{"2", "Instruction", "512K"}}, 0, 0},
        {"a size that is no number", {{"2", "Unified", "lots"}, {"3", "Unified", "-4K"}}, 0, 0},
        {"no cache folders", {}, 0, 0},
    };
    for (const auto& c : cases) {
        char folder[] = "/tmp/spinlab-cache-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::filesystem::path root = folder;
        // With an empty list nothing is written, so not even the cache folder exists.
        for (size_t i = 0; i < c.caches.size(); ++i) {
            const std::filesystem::path index =
                root / ("sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i));
            std::filesystem::create_directories(index);
            // The same order as the strings of a Cache, since k picks both the file and its
            // contents.
            const char* const names[] = {"level", "type", "size"};
            for (int k = 0; k < 3; ++k) std::ofstream(index / names[k]) << c.caches[i][k] << "\n";
        }
        // Both levels are asked of one tree, so a lookup that ignored the level would fail on the
        // first row.
        EXPECT_EQ(cacheBytes(root.string(), 2), c.level2) << c.what;
        EXPECT_EQ(cacheBytes(root.string(), 3), c.level3) << c.what;
        std::filesystem::remove_all(root);
    }
}

}  // namespace
