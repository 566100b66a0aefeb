#include "platform/engine/Prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Settings are flat; deeper values are kept and written back, and writing nests one call per
// level, so a file nested without bound would overflow the stack on every save.
constexpr int kMaxDepth = 64;
// A save's temporary file older than this was left by a save that never finished.
constexpr auto kLeftoverAge = std::chrono::minutes(1);

// Parses text as JSON nested at most kMaxDepth deep; reason says why it does not read.
std::optional<nlohmann::json> ParseBounded(const std::string& text, std::string& reason) {
    bool tooDeep = false;
    const auto bound = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        if (opens && depth >= kMaxDepth) tooDeep = true;
        return !tooDeep;
    };
    try {
        auto parsed = nlohmann::json::parse(text, bound);
        if (tooDeep) {
            reason = fmt::format("nested deeper than {0}", kMaxDepth);
            return std::nullopt;
        }
        return parsed;
    } catch (const nlohmann::json::exception& e) {
        reason = text.empty() ? "empty" : e.what();
        return std::nullopt;
    }
}

// "settings.json.XXXXXX", as mkstemp names the temporary file of a save.
bool IsTempOf(const fs::path& candidate, const fs::path& file) {
    const std::string name = candidate.filename().string();
    const std::string stem = file.filename().string() + ".";
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

fs::path Prefs::DefaultPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : ".") / ".config";
    }
    return base / "pasture-duel" / "settings.json";
}

void Prefs::Open(fs::path path) {
    path_ = std::move(path);
    values_ = nlohmann::json::object();
    setAsidePending_ = false;
    RemoveLeftovers();
    Load();
}

// Another copy may be saving to the same file right now, so only old temporary files go.
void Prefs::RemoveLeftovers() {
    std::error_code ec;
    const fs::path folder = path_->parent_path().empty() ? fs::path(".") : path_->parent_path();
    const auto before = fs::file_time_type::clock::now() - kLeftoverAge;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code entryEc;
        if (IsTempOf(entry.path(), *path_) && entry.is_regular_file(entryEc) &&
            entry.last_write_time(entryEc) < before && !entryEc)
            fs::remove(entry.path(), entryEc);
    }
}

void Prefs::Load() {
    std::error_code ec;
    if (!fs::exists(*path_, ec)) {
        log_.Warning("Settings file {0} not found; using defaults.", path_->string());
        return;
    }
    std::ifstream in(*path_, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    std::string reason;
    if (!in) {
        reason = "cannot be opened";
    } else if (auto parsed = ParseBounded(text.str(), reason)) {
        if (parsed->is_object()) {
            values_ = std::move(*parsed);
            return;
        }
        reason = "not a JSON object";
    }
    log_.Warning("Settings file {0} cannot be read ({1}); using defaults. It is kept as {0}.bad.",
                 path_->string(), reason);
    setAsidePending_ = true;
}

int Prefs::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_integer()) return fallback;
    return it->get<int>();
}

float Prefs::GetFloat(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number_float()) return fallback;
    return it->get<float>();
}

bool Prefs::HasKey(std::string_view key) const {
    return values_.contains(key);
}

void Prefs::SetInt(std::string_view key, int value) {
    values_[std::string(key)] = value;
    Save();
}

void Prefs::SetFloat(std::string_view key, float value) {
    values_[std::string(key)] = static_cast<double>(value);
    Save();
}

void Prefs::DeleteKey(std::string_view key) {
    values_.erase(std::string(key));
    Save();
}

void Prefs::Save() {
    if (!path_) return;
    std::error_code ec;
    const fs::path folder = path_->parent_path().empty() ? fs::path(".") : path_->parent_path();
    fs::create_directories(folder, ec);
    if (setAsidePending_) {
        fs::path bad = *path_;
        bad += ".bad";
        fs::rename(*path_, bad, ec);
        if (ec && fs::exists(*path_))
            log_.Warning("Settings file {0} could not be set aside: {1}", path_->string(),
                         ec.message());
        setAsidePending_ = false;
    }

    const std::string body = values_.dump(2) + "\n";
    std::string temp = (folder / (path_->filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        log_.Warning("Settings could not be saved to {0}: {1}", path_->string(),
                     std::strerror(errno));
        return;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < body.size();) {
        const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ::chmod(temp.c_str(), 0644);
        fs::rename(temp, *path_, ec);
        ok = !ec;
    }
    if (!ok) {
        log_.Warning("Settings could not be saved to {0}: {1}", path_->string(),
                     ec ? ec.message() : std::string(std::strerror(errno)));
        fs::remove(temp, ec);
        return;
    }
    // The rename itself is durable only once the folder is flushed.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace engine
