/*
 * Finds the ONNX Runtime library in the folder of the module this code is linked into, loads it
 * and asks it for the function table of the API version the build needs. Each stage keeps its
 * outcome in a static behind a once flag: the probe result rests on the library handle, which
 * rests on the module's folder. Callers from several threads therefore share one result, and a
 * failure is remembered as well, so a library put in place later is not noticed until the process
 * restarts.
 */
#include "OnnxRuntimeProbe.h"

#include <onnxruntime_c_api.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <vector>

namespace ravik::capture
{

namespace
{
    // Raised inside the once block of the loader, so calls after a finished attempt do not add to
    // it, whether it succeeded or not.
    std::atomic<int> loadAttempts { 0 };

    // Keeps the trailing slash, so a file name can be appended directly: "/opt/a/b.so" gives
    // "/opt/a/", and a path without a slash gives an empty string.
    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? std::string() : path.substr (0, slash + 1);
    }

    std::string executablePath()
    {
        std::vector<char> buffer (PATH_MAX + 1);
        const auto length = ::readlink ("/proc/self/exe", buffer.data(), buffer.size());
        // readlink adds no terminator and cuts a long path silently, so a result that fills the
        // buffer counts as a failure.
        if (length <= 0 || (size_t) length >= buffer.size())
            return {};
        return std::string (buffer.data(), (size_t) length);
    }

    // Resolves symbolic links, so a module reached through a link yields the folder of the real
    // file. If resolving fails, an absolute path is used as given and a relative one gives an
    // empty string.
    std::string absolutePath (const char* path)
    {
        if (path == nullptr || *path == '\0')
            return {};
        if (char* resolved = ::realpath (path, nullptr))
        {
            std::string result (resolved);
            ::free (resolved);
            return result;
        }
        return path[0] == '/' ? std::string (path) : std::string();
    }

    struct ProbeResult
    {
        bool ok = false;
        std::string error;
        const OrtApi* api = nullptr;
    };

    ProbeResult checkOnnxRuntimeApi()
    {
        ProbeResult result;
        auto* library = loadOnnxRuntimeLibrary();

        if (library == nullptr)
        {
            result.error = std::string (onnxRuntimeLibraryName) + " is missing from the Ravik install - reinstall Quorlane Ravik";
            return result;
        }

        using GetApiBase = const OrtApiBase* (*)();
        const auto getApiBase = reinterpret_cast<GetApiBase> (::dlsym (library, "OrtGetApiBase"));
        const OrtApiBase* base = getApiBase != nullptr ? getApiBase() : nullptr;

        if (base != nullptr && base->GetApi != nullptr)
        {
            // The runtime returns null for an API version it does not support, which leads to the
            // error below.
            if (const auto* api = base->GetApi (onnxRuntimeApiVersion))
            {
                result.ok = true;
                result.api = api;
                return result;
            }
        }

        // Stays null, and is reported as "unknown", when the library does not provide the entry
        // point or its version function.
        const char* version = nullptr;
        if (base != nullptr && base->GetVersionString != nullptr)
            version = base->GetVersionString();

        result.error = std::string ("ONNX Runtime ") + (version != nullptr ? version : "unknown")
                       + " is too old for this build of Ravik";
        return result;
    }

    const ProbeResult& probeResult()
    {
        static std::once_flag once;
        static ProbeResult result;
        std::call_once (once, [] { result = checkOnnxRuntimeApi(); });
        return result;
    }
} // namespace

// Looks up its own address to learn which loaded object contains it, so the answer is the plugin
// or shared library when the code lives in one, not the host program.
std::string moduleFolder()
{
    Dl_info info {};
    link_map* object = nullptr;

    if (::dladdr1 (reinterpret_cast<void*> (&moduleFolder), &info, reinterpret_cast<void**> (&object), RTLD_DL_LINKMAP) == 0)
        return {};

    // The main program's entry in the loader's list has an empty name, and dladdr then reports the
    // name it was started under, which may be relative or a bare command name.
    const bool inMainProgram = object == nullptr || object->l_name == nullptr || object->l_name[0] == '\0';
    return folderOf (inMainProgram ? executablePath() : absolutePath (info.dli_fname));
}

void* loadOnnxRuntimeLibrary()
{
    static std::once_flag once;
    static void* handle = nullptr;

    std::call_once (once, []
    {
        ++loadAttempts;
        const auto folder = moduleFolder();
        // With an empty folder only the bare file name would be left, and dlopen would then go
        // through the system's search path.
        if (folder.empty())
            return;
        // Local binding keeps the runtime's symbols to itself; a full path bypasses the search path.
        handle = ::dlopen ((folder + onnxRuntimeLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    });

    return handle;
}

int onnxRuntimeLoadAttempts()
{
    return loadAttempts.load();
}

// Writes error only on failure; after a success the caller's string is left as it was.
bool OnnxRuntimeProbe (std::string* error)
{
    const auto& result = probeResult();
    if (! result.ok && error != nullptr)
        *error = result.error;
    return result.ok;
}

// Null when the probe failed, so callers check the probe before they dereference it. The first
// call may load the library.
const OrtApi* onnxRuntimeApi()
{
    return probeResult().api;
}

} // namespace ravik::capture
