// Start-up check of the SSE4.1 programs. cpu_check.cpp is compiled for the
// x86-64 baseline, so it runs (and can complain) on any 64-bit processor.
#pragma once

// For a program whose renderer was built with SSE4.1: when the processor
// lacks it, says so in one line on stderr and ends the process with code 1,
// before any SSE4.1 instruction can fault. Does nothing in an SSE2 build.
void exitUnlessProcessorRunsRenderer(const char* programName);
