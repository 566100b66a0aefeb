// The stored-settings file, with arbitrary contents: opening it reads it or sets it aside with a
// warning, and the save that follows writes back whatever was kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"

namespace fs = std::filesystem;

namespace {

// One folder for the whole run, in memory where the system has it: every save syncs to disk.
struct Folder {
    fs::path path;
    Folder() {
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "settings-fuzz-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    const fs::path file = folder.path / "settings.json";
    std::error_code ec;
    fs::remove(file.string() + ".bad", ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    engine::Log log;
    log.SetEcho(false);
    engine::Prefs prefs(log);
    prefs.Open(file);
    prefs.GetInt("Tutorial");
    prefs.GetFloat("masterVolume", 1);
    prefs.SetInt("avatarID", 1);
    return 0;
}
