// Asks the runtime probe twice from a program of its own, so that a test can place it beside
// different libraries and read back what it found, including how often it tried to load.

#include "OnnxRuntimeProbe.h"

#include <cstdio>
#include <string>

int main()
{
    for (int i = 0; i < 2; ++i)
    {
        std::string error;
        const bool ok = ravik::capture::OnnxRuntimeProbe (&error);
        std::printf ("probe %d %s\n", ok ? 1 : 0, error.c_str());
    }
    std::printf ("attempts %d\n", ravik::capture::onnxRuntimeLoadAttempts());
    std::printf ("folder %s\n", ravik::capture::moduleFolder().c_str());
    return 0;
}
