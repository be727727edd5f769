// A shared object that carries its own copy of the probe, as the plug-in does, so that a test can
// load it from a folder of its choice and see which library it finds.

#include "OnnxRuntimeProbe.h"

#include <string>

extern "C" __attribute__ ((visibility ("default"))) const char* ravikProbeModuleReport()
{
    static std::string report;
    std::string error;
    const bool ok = ravik::capture::OnnxRuntimeProbe (&error);
    report = std::string (ok ? "1" : "0") + "|" + error + "|" + ravik::capture::moduleFolder();
    return report.c_str();
}
