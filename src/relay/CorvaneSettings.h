// relay/CorvaneSettings.h — the relay transport's settings, from four sources in rising
// precedence: the transport's built-in defaults, the "relay" object of the client's config file
// (config/client.json ships them), the environment (PASTURE_RELAY_HOST, ...), and command-line
// flags (--relay-host HOST or --relay-host=HOST).
//
// One table names every setting once: its config key is the transport's field name, its
// environment variable and flag come from its short name ("relay-host").
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CorvaneTransport;

class CorvaneSettings {
public:
    using Lookup = std::function<const char*(const char*)>;

    // False when the file does not exist; a file that does not parse, or a value of the wrong
    // kind, throws std::runtime_error naming the file and the field.
    bool ReadFile(const std::filesystem::path& path);
    // Values that do not read throw std::runtime_error naming the variable.
    void ReadEnvironment(const Lookup& lookup);
    // Takes the flags it knows and returns the other arguments in order.
    std::vector<std::string> ReadFlags(const std::vector<std::string>& args);

    // Writes every setting that some source gave; the others keep the transport's defaults.
    void ApplyTo(CorvaneTransport& transport) const;

    // "--relay-host", ... for a program's help text.
    static std::vector<std::string> FlagNames();

private:
    // Checks the text against the setting's kind before keeping it.
    void Set(const std::string& key, const std::string& text, const std::string& source);

    std::map<std::string, std::string> values_;  // config key -> value text
};
