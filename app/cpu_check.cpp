#include "app/cpu_check.h"

#include "app/shell.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef __SSE4_1__
#error "cpu_check.cpp must be built for the x86-64 baseline so that it runs everywhere"
#endif

namespace {

// True when the processor executes SSE4.1 (CPUID leaf 1, ECX bit 19).
[[maybe_unused]] bool processorHasSse41() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_SSE4_1) != 0;
#else
    // The portable build needs no SSE4.1; other processors have none.
    return false;
#endif
}

}  // namespace

void exitUnlessProcessorRunsRenderer(const char* programName) {
#if SPINLAB_RENDERER_SSE41
    if (processorHasSse41()) return;
    char line[160];
    std::snprintf(line, sizeof line, "%s: this processor lacks SSE4.1; run %s-sse2 instead",
                  programName, programName);
    std::fprintf(stderr, "%s\n", line);
#ifdef _WIN32
    // A windows-subsystem program has no console to print to.
    MessageBoxA(nullptr, line, WINDOW_CAPTION, MB_OK | MB_ICONERROR);
#endif
    std::exit(1);
#else
    (void)programName;
#endif
}
