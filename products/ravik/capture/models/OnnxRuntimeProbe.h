#pragma once

#include <string>

struct OrtApi;

namespace ravik::capture
{

/** The C API version capture is written against. Newer runtimes still hand out this table, and
    only functions that already existed in it are ever called. */
constexpr unsigned onnxRuntimeApiVersion = 20;

/** The file name of the inference library that ships beside the deliverable. */
constexpr const char* onnxRuntimeLibraryName = "libonnxruntime.so.1";

/** The folder of the binary that holds this code (the standalone program or the plug-in's shared
    object), ending in '/'; empty when it cannot be found. */
std::string moduleFolder();

/** The inference library loaded by full path from moduleFolder(), or null. Tried once per process
    (a failed load is not retried); thread-safe. Never looks on the library search path, so a copy
    elsewhere on the machine is never picked up. */
void* loadOnnxRuntimeLibrary();

/** How many times this process tried to load the library (0 or 1). */
int onnxRuntimeLoadAttempts();

/** Whether the inference library beside the deliverable offers the C API this build needs. Checked
    once per process; later calls return the stored answer. When it fails and `error` is given, the
    reason is copied into it. Any thread may call it. */
bool OnnxRuntimeProbe (std::string* error = nullptr);

/** The API table found by a successful probe, or null. */
const OrtApi* onnxRuntimeApi();

} // namespace ravik::capture
