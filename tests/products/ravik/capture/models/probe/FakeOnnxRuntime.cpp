// Stand-ins for the inference library: one whose entry point offers no API table of the version
// asked for (as an old release would), and one built without the entry point at all.

#include <cstdint>

extern "C"
{
struct FakeApiBase
{
    const void* (*getApi) (uint32_t version);
    const char* (*getVersionString)();
};

#ifndef RAVIK_FAKE_WITHOUT_ENTRY_POINT
static const void* fakeGetApi (uint32_t) { return nullptr; }
static const char* fakeVersion() { return "1.2.3"; }
static const FakeApiBase fakeBase { fakeGetApi, fakeVersion };

__attribute__ ((visibility ("default"))) const FakeApiBase* OrtGetApiBase() { return &fakeBase; }
#else
__attribute__ ((visibility ("default"))) int ravikFakeRuntimeWithoutEntryPoint() { return 0; }
#endif
}
