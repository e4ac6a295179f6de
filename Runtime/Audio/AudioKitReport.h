#pragma once

// The audio module's conventions around the sound kit: a kit call whose result
// is tested is reported, when it fails, as "%s(%d) : Error executing %s (%s)"
// with the reporting file, its line, the call as written and the kit's text,
// and the work goes on. Sound-layer operations first check that they run on
// the main thread; anywhere else is a coding error that stops the process.

#include <cstdint>

// Logs a failed kit result and returns it unchanged.
int32_t ReportKitResult(const char* file, int line, const char* callText, int32_t result);

#define VR_AUDIO_REPORT(file, call) ReportKitResult(file, __LINE__, #call, int32_t(call))

// Logs "Function %s may only be called from main thread!" and ends the process
// when called off the main thread.
void AssertMainThread(const char* signature);
