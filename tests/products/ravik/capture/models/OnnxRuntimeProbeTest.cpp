#include "OnnxRuntimeProbe.h"

#include "../../RavikTestHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace
{

/** The probe runs once per process, so each case runs the probe program in a fresh process,
    from a folder of its own with whatever library the case puts beside it. */
struct ProbeRun
{
    juce::StringArray lines;
};

ProbeRun runProbeFrom (const juce::File& folder)
{
    const juce::File program (RAVIK_PROBE_PROGRAM);
    const auto copy = folder.getChildFile ("ravik probe");
    EXPECT_TRUE (program.copyFileTo (copy));
    EXPECT_TRUE (copy.setExecutePermission (true));

    juce::ChildProcess child;
    EXPECT_TRUE (child.start (juce::StringArray { copy.getFullPathName() }, juce::ChildProcess::wantStdOut));
    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (10000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;

    ProbeRun run;
    run.lines = juce::StringArray::fromLines (output.trimEnd());
    return run;
}

TEST (OnnxRuntimeProbe, LoadsOnlyTheLibraryBesideTheProgramAndOnlyOnce)
{
    const juce::String missing = "probe 0 libonnxruntime.so.1 is missing from the Ravik install - reinstall Quorlane Ravik";

    struct Case
    {
        const char* name;
        const char* library;          // copied beside the program as libonnxruntime.so.1; null: none
        bool garbage;                 // a file of junk instead
        bool searchPathAtRealOne;     // LD_LIBRARY_PATH names a folder that holds the real library
        juce::String probeLine;
    };

    const Case cases[] = {
        { "alone", nullptr, false, false, missing },
        { "beside junk", nullptr, true, false, missing },
        { "beside an old runtime", RAVIK_FAKE_RUNTIME, false, false,
          "probe 0 ONNX Runtime 1.2.3 is too old for this build of Ravik" },
        { "beside a library without the entry point", RAVIK_FAKE_RUNTIME_NO_ENTRY, false, false,
          "probe 0 ONNX Runtime unknown is too old for this build of Ravik" },
        { "beside the real runtime", RAVIK_REAL_RUNTIME, false, false, "probe 1 " },
        { "alone, real runtime on the search path", nullptr, false, true, missing },
    };

    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("ravik-probe-" + juce::Uuid().toString());
    const auto realFolder = scratch.getChildFile ("elsewhere");
    ASSERT_TRUE (realFolder.createDirectory());
    ASSERT_TRUE (juce::File (RAVIK_REAL_RUNTIME).copyFileTo (realFolder.getChildFile ("libonnxruntime.so.1")));

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A space in the folder name checks that paths are not split anywhere.
        const auto folder = scratch.getChildFile ("case " + juce::String (index++));
        ASSERT_TRUE (folder.createDirectory());
        const auto beside = folder.getChildFile ("libonnxruntime.so.1");
        if (c.library != nullptr)
        {
            ASSERT_TRUE (juce::File (c.library).copyFileTo (beside));
        }
        if (c.garbage)
        {
            ASSERT_TRUE (beside.replaceWithText ("not a shared object"));
        }

        if (c.searchPathAtRealOne)
            ::setenv ("LD_LIBRARY_PATH", realFolder.getFullPathName().toRawUTF8(), 1);
        const auto run = runProbeFrom (folder);
        ::unsetenv ("LD_LIBRARY_PATH");

        ASSERT_EQ (run.lines.size(), 4) << run.lines.joinIntoString ("\n");
        EXPECT_EQ (run.lines[0].trimEnd(), c.probeLine.trimEnd());
        EXPECT_EQ (run.lines[1], run.lines[0]) << "the second call answers the same";
        EXPECT_EQ (run.lines[2], "attempts 1") << "one load attempt, however often the probe is asked";
        EXPECT_EQ (run.lines[3], "folder " + folder.getFullPathName() + "/");
    }

    scratch.deleteRecursively();
}

TEST (OnnxRuntimeProbe, APlugInLooksInItsOwnFolderNotTheHosts)
{
    // Two copies of a shared object that carries the probe, as the plug-in does: one in a folder
    // with the runtime, one without. Each looks beside itself, not beside the program that loads it.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("ravik-module-" + juce::Uuid().toString());
    const auto withRuntime = scratch.getChildFile ("with runtime");
    const auto without = scratch.getChildFile ("without");
    ASSERT_TRUE (withRuntime.createDirectory());
    ASSERT_TRUE (without.createDirectory());
    ASSERT_TRUE (juce::File (RAVIK_REAL_RUNTIME).copyFileTo (withRuntime.getChildFile ("libonnxruntime.so.1")));

    const auto report = [] (const juce::File& folder)
    {
        const auto module = folder.getChildFile ("probe module.so");
        EXPECT_TRUE (juce::File (RAVIK_PROBE_MODULE).copyFileTo (module));
        // Left loaded: the test process ends soon, and the module's statics must outlive every call.
        void* handle = ::dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (handle, nullptr) << ::dlerror();
        using Report = const char* (*)();
        const auto call = handle != nullptr ? reinterpret_cast<Report> (::dlsym (handle, "ravikProbeModuleReport")) : nullptr;
        return call != nullptr ? juce::String (call()) : juce::String();
    };

    EXPECT_EQ (report (withRuntime), "1||" + withRuntime.getFullPathName() + "/");
    EXPECT_EQ (report (without), "0|libonnxruntime.so.1 is missing from the Ravik install - reinstall Quorlane Ravik|"
                                     + without.getFullPathName() + "/");
    scratch.deleteRecursively();
}

TEST (OnnxRuntimeProbe, FindsTheRuntimeBesideThisTestBinary)
{
    std::string error;
    EXPECT_TRUE (ravik::capture::OnnxRuntimeProbe (&error)) << error;
    EXPECT_NE (ravik::capture::onnxRuntimeApi(), nullptr);
    EXPECT_EQ (ravik::capture::onnxRuntimeLoadAttempts(), 1);
}

} // namespace
