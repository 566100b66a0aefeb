// platform/http/ServiceSettings.h — the settings layers the servers share: built-in defaults,
// then a JSON config file, then environment variables, then command-line flags. Each setting is
// bound once to a field and read from all four places. Header-only (CLI11 and JSON are too).
#pragma once
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace http {

// Call Add for each setting, then Load. Each Add captures its field by reference, so the fields
// must outlive their use here. Load writes the layers in rising priority, one over the other, and
// a layer that does not mention a setting leaves the field as it was.
class ServiceSettings {
public:
    ServiceSettings(std::string program, std::string defaultConfigPath)
        : program_(std::move(program)), defaultConfig_(std::move(defaultConfigPath)) {}

    // A `secret` setting never shows its value in --help.
    template <typename T>
    void Add(std::string key, std::string env, std::string flag, T& field,
             std::string description, bool secret = false) {
        // T has to suit all three readers: nlohmann's get, stream extraction (unless it is
        // std::string) and CLI11's add_option.
        entries_.push_back(Entry{
            key, env,
            [&field, key](const nlohmann::json& value, const std::string& file) {
                try {
                    field = value.get<T>();
                } catch (const nlohmann::json::exception&) {
                    throw std::runtime_error(file + ": field \"" + key + "\" has the wrong type");
                }
            },
            [&field, env](const std::string& text) {
                // Taken whole, since >> would stop at the first space.
                if constexpr (std::is_same_v<T, std::string>) {
                    field = text;
                } else {
                    std::istringstream in(text);
                    T value{};
                    // eof() makes sure the whole text was read: for an int, "80" passes while
                    // "80x" fails. The field is assigned after this check, so a bad value leaves
                    // it untouched.
                    if (!(in >> value) || !in.eof())
                        throw std::runtime_error("environment " + env + ": \"" + text +
                                                 "\" does not read");
                    field = value;
                }
            },
            [&field, flag, description, secret](CLI::App& app) {
                auto* option = app.add_option(flag, field, description);
                // Captures the field's value at the time the flag is added, which is after file
                // and environment, so --help shows what those layers set.
                if (!secret) option->capture_default_str();
            }});
    }

    // False when only help was asked for (it is printed). Throws std::runtime_error otherwise.
    bool Load(int argc, char** argv) {
        std::string configPath = defaultConfig_;
        bool explicitConfig = false;
        // Looked for by hand because the file must be applied before CLI11 parses the flags that
        // override it.
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--config" && i + 1 < argc) {
                configPath = argv[i + 1];
                explicitConfig = true;
            } else if (arg.rfind("--config=", 0) == 0) {
                // The prefix "--config=" is 9 characters long.
                configPath = arg.substr(9);
                explicitConfig = true;
            }
        }
        // The default file may be absent, but one named on the command line must be readable, or
        // ReadFile throws.
        if (explicitConfig || std::filesystem::exists(configPath)) ReadFile(configPath);
        for (auto& e : entries_)
            if (const char* value = std::getenv(e.env.c_str())) e.fromEnv(value);

        CLI::App app(program_);
        std::string ignored;
        // Registered so that CLI11 accepts and lists the option; the loop above has already used
        // its value.
        app.add_option("--config", ignored, "JSON settings file")->default_str(defaultConfig_);
        for (auto& e : entries_) e.addFlag(app);
        // CallForHelp derives from ParseError, so its catch must stand first, or --help would turn
        // into an error.
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp& help) {
            std::cout << app.help();
            return false;
        } catch (const CLI::ParseError& e) {
            throw std::runtime_error(std::string(e.what()));
        }
        return true;
    }

private:
    struct Entry {
        std::string key;
        std::string env;
        std::function<void(const nlohmann::json&, const std::string&)> fromJson;
        std::function<void(const std::string&)> fromEnv;
        std::function<void(CLI::App&)> addFlag;
    };

    void ReadFile(const std::string& path) {
        std::ifstream in(path);
        if (!in) throw std::runtime_error(path + ": cannot be read");
        nlohmann::json doc;
        try {
            doc = nlohmann::json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(path + ": not valid JSON (" + e.what() + ")");
        }
        if (!doc.is_object()) throw std::runtime_error(path + ": not a JSON object");
        // Walks the settings, not the document, so keys in the file that match no setting are
        // passed over.
        for (auto& e : entries_)
            if (auto it = doc.find(e.key); it != doc.end()) e.fromJson(*it, path);
    }

    std::string program_;
    std::string defaultConfig_;
    std::vector<Entry> entries_;
};

}  // namespace http
