// The default thread count. A container or a CI job is commonly given a
// few CPUs of a large machine, by an affinity mask (a cpuset) or by a CPU
// quota of its control group. A thread for every core of the machine would
// then wait for a CPU, and hold up every frame it has a share of.
#include "frame/cpus.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "frame/limits.h"

#if defined(_WIN32)
// MinGW-w64's C++ headers may have defined them already.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <emscripten.h>
#elif defined(__linux__)
#include <sched.h>
#endif

namespace {

#if defined(__EMSCRIPTEN__)
// In node, the CPUs the process may run on: the count the render tool's
// worker pool is sized by (tools/CMakeLists.txt), so that the default never
// asks for more threads than the pool holds. In a page, what the browser
// reports.
EM_JS(int, hostCpus, (), {
    if (typeof process == "object" && process.versions && process.versions.node) {
        const os = require("os");
        return os.availableParallelism ? os.availableParallelism() : os.cpus().length;
    }
    return (typeof navigator == "object" && navigator.hardwareConcurrency) || 1;
});
#endif

// The CPUs the process may run on.
int affinityCpus() {
#if defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(static_cast<uint64_t>(process));
#elif defined(__EMSCRIPTEN__)
    return hostCpus();
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::min<unsigned>(cores, MAX_FRAME_THREADS));
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return !in.bad();
}

// A whole number, the whole word; -1 for anything else.
int64_t number(const std::string& word) {
    int64_t value = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() ? value : -1;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// Whether a comma-separated list names `item`.
bool listHas(const std::string& list, const std::string& item) {
    std::istringstream in(list);
    for (std::string entry; std::getline(in, entry, ',');) {
        if (entry == item) return true;
    }
    return false;
}

// cgroup v2: cpu.max is "QUOTA PERIOD", or "max PERIOD" for none.
int v2Quota(const std::string& folder) {
    std::string text;
    if (!readFile(folder + "/cpu.max", text)) return 0;
    const std::vector<std::string> w = words(text);
    return w.size() == 2 ? quotaCpus(number(w[0]), number(w[1])) : 0;
}

// cgroup v1: the quota (-1 for none) and the period in files of their own.
int v1Quota(const std::string& folder) {
    std::string quota, period;
    if (!readFile(folder + "/cpu.cfs_quota_us", quota) ||
        !readFile(folder + "/cpu.cfs_period_us", period)) {
        return 0;
    }
    const std::vector<std::string> q = words(quota), p = words(period);
    return q.size() == 1 && p.size() == 1 ? quotaCpus(number(q[0]), number(p[0])) : 0;
}

void tighten(int& tightest, int quota) {
    if (quota > 0 && (tightest == 0 || quota < tightest)) tightest = quota;
}

// mountinfo writes a space in a path as \040, and so on.
std::string unescape(const std::string& field) {
    std::string out;
    const auto octal = [&](size_t i) { return field[i] >= '0' && field[i] <= '7'; };
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
            octal(i + 3)) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The tightest quota on the group at `group` (its path in the hierarchy)
// and on each group above it, up to the one at the mount point: a quota
// on a parent holds its children too. A mount shows the hierarchy from
// `mountRoot` down; a group outside that (a control group namespace can
// make one) is seen only as the mount's own folder.
int quotaOnTheWay(const std::string& root, const std::string& mountPoint,
                  const std::string& mountRoot, const std::string& group,
                  int (*quotaIn)(const std::string&)) {
    std::string below;
    if (mountRoot == "/") {
        below = group;
    } else if (group == mountRoot || group.starts_with(mountRoot + "/")) {
        below = group.substr(mountRoot.size());
    }
    if (below.find("/..") != std::string::npos || !below.starts_with("/")) below.clear();
    while (below.ends_with("/")) below.pop_back();
    int tightest = 0;
    for (;;) {
        tighten(tightest, quotaIn(root + mountPoint + below));
        if (below.empty()) return tightest;
        below.erase(below.find_last_of('/'));
    }
}

}  // namespace

int quotaCpus(int64_t quota, int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    const int64_t cpus = quota / period + (quota % period != 0);
    return static_cast<int>(std::min<int64_t>(cpus, INT32_MAX));
}

int cgroupCpuQuota(const std::string& root) {
    std::string groups, mounts;
    if (!readFile(root + "/proc/self/cgroup", groups) ||
        !readFile(root + "/proc/self/mountinfo", mounts)) {
        return 0;
    }
    // "0::PATH" is the group in the v2 hierarchy; "ID:cpu,cpuacct:PATH" the
    // one in the v1 hierarchy that holds the cpu controller.
    std::string v2Group, v1Group;
    std::istringstream groupLines(groups);
    for (std::string line; std::getline(groupLines, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (id == "0" && controllers.empty()) {
            v2Group = path;
        } else if (listHas(controllers, "cpu")) {
            v1Group = path;
        }
    }
    // A mount: "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS... - TYPE SOURCE
    // SUPER-OPTIONS". A hybrid system has both kinds; each may hold a quota.
    int tightest = 0;
    std::istringstream mountLines(mounts);
    for (std::string line; std::getline(mountLines, line);) {
        const std::vector<std::string> w = words(line);
        const auto dash = std::find(w.begin(), w.end(), "-");
        if (dash - w.begin() < 5 || w.end() - dash < 4) continue;
        const std::string mountRoot = unescape(w[3]), point = unescape(w[4]);
        const std::string& type = dash[1];
        if (type == "cgroup2" && !v2Group.empty()) {
            tighten(tightest, quotaOnTheWay(root, point, mountRoot, v2Group, v2Quota));
        } else if (type == "cgroup" && listHas(dash[3], "cpu") && !v1Group.empty()) {
            tighten(tightest, quotaOnTheWay(root, point, mountRoot, v1Group, v1Quota));
        }
    }
    return tightest;
}

int cpusToUse(int affinityCpus, int quotaCpus) {
    const int cpus = quotaCpus > 0 ? std::min(affinityCpus, quotaCpus) : affinityCpus;
    return std::clamp(cpus, 1, MAX_FRAME_THREADS);
}

size_t cacheBytes(const std::string& root, int level) {
#if defined(_WIN32)
    (void)root;
    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> info(bytes / sizeof(info[0]) + 1);
    if (!GetLogicalProcessorInformation(info.data(), &bytes)) return 0;
    for (size_t i = 0; i < bytes / sizeof(info[0]); ++i) {
        const auto& item = info[i];
        if (item.Relationship == RelationCache && item.Cache.Level == level &&
            (item.Cache.Type == CacheUnified || item.Cache.Type == CacheData))
            return item.Cache.Size;
    }
    return 0;
#else
    // Each indexN folder is one cache: its level, its type and its size
    // ("1024K").
    const std::string folder = root + "/sys/devices/system/cpu/cpu0/cache/index";
    for (int index = 0; index < 16; ++index) {
        std::string levelText, type, size;
        const std::string cache = folder + std::to_string(index);
        if (!readFile(cache + "/level", levelText) || !readFile(cache + "/type", type) ||
            !readFile(cache + "/size", size))
            continue;
        const std::vector<std::string> l = words(levelText), t = words(type), z = words(size);
        if (l.size() != 1 || number(l[0]) != level || t.size() != 1 || t[0] == "Instruction" ||
            z.size() != 1)
            continue;
        const std::string& text = z[0];
        size_t unit = 1, digits = text.size();
        if (!text.empty() && (text.back() == 'K' || text.back() == 'M')) {
            unit = text.back() == 'K' ? 1024 : 1024 * 1024;
            --digits;
        }
        const int64_t value = number(text.substr(0, digits));
        if (value > 0) return size_t(value) * unit;
    }
    return 0;
#endif
}

int processCpus() {
    return cpusToUse(affinityCpus(), cgroupCpuQuota(""));
}
