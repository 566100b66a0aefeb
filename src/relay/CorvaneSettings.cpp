/*
 * Collects the relay transport's settings as checked text and writes them into a CorvaneTransport
 * at the end. kSettings ties each config key to a member pointer, and the file, environment and
 * flag readers all funnel into Set, which test-parses a value through Assign before storing it. A
 * later store replaces an earlier one, so precedence is simply call order: ReadFile, then
 * ReadEnvironment, then ReadFlags. ApplyTo comes last and parses the stored text again, this time
 * into the real fields.
 */
#include "relay/CorvaneSettings.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <variant>

#include "relay/CorvaneTransport.h"

namespace {

using Field = std::variant<std::string CorvaneTransport::*, uint16_t CorvaneTransport::*,
                           int32_t CorvaneTransport::*, float CorvaneTransport::*,
                           bool CorvaneTransport::*, CRVRegions CorvaneTransport::*>;

struct Setting {
    const char* key;   // config key: the transport's field name
    const char* name;  // environment PASTURE_ + upper case with '_', flag "--" + name
    // The member's type alone picks the parser in Assign, so a row needs no separate kind.
    Field field;
};

// A row added here is at once readable from the file, the environment and the flags, and listed by
// FlagNames. Keys and names must stay unique, because lookups stop at the first match.
const Setting kSettings[] = {
    {"serverIP", "relay-host", &CorvaneTransport::serverIP},
    {"serverPort", "relay-port", &CorvaneTransport::serverPort},
    {"endpointServerPort", "relay-http-port", &CorvaneTransport::endpointServerPort},
    {"linkTransport", "relay-link", &CorvaneTransport::linkTransport},
    {"heartBeatInterval", "relay-heartbeat", &CorvaneTransport::heartBeatInterval},
    {"connectOnAwake", "relay-connect-on-awake", &CorvaneTransport::connectOnAwake},
    {"authenticationKey", "relay-key", &CorvaneTransport::authenticationKey},
    {"useNATPunch", "relay-nat-punch", &CorvaneTransport::useNATPunch},
    {"useDirectConnect", "relay-direct-connect", &CorvaneTransport::useDirectConnect},
    {"localAddress", "local-address", &CorvaneTransport::localAddress},
    {"useLoadBalancer", "use-balancer", &CorvaneTransport::useLoadBalancer},
    {"loadBalancerAddress", "balancer-host", &CorvaneTransport::loadBalancerAddress},
    {"loadBalancerPort", "balancer-port", &CorvaneTransport::loadBalancerPort},
    {"region", "region", &CorvaneTransport::region},
    {"appId", "app-id", &CorvaneTransport::appId},
    {"httpTimeout", "http-timeout", &CorvaneTransport::httpTimeout},
    {"maxServerPlayers", "max-server-players", &CorvaneTransport::maxServerPlayers},
};

const Setting* Find(const std::string& key) {
    for (const auto& s : kSettings)
        if (key == s.key) return &s;
    return nullptr;
}

std::string EnvName(const Setting& s) {
    std::string env = "PASTURE_";
    for (const char* c = s.name; *c; ++c) env += *c == '-' ? '_' : static_cast<char>(std::toupper(*c));
    return env;
}

// Parses as long long first so the range check sees the true number: for uint16_t, "70000" is
// refused rather than wrapping to 4464.
template <typename Int>
std::optional<Int> ParseInt(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, so "80x" does not pass as 80.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max())
        return std::nullopt;
    return static_cast<Int>(value);
}

std::optional<bool> ParseBool(const std::string& text) {
    if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
    if (text == "false" || text == "0" || text == "no" || text == "off") return false;
    return std::nullopt;
}

std::optional<float> ParseFloat(const std::string& text) {
    try {
        size_t used = 0;
        const float value = std::stof(text, &used);
        // std::stof stops at the first character it cannot use and also accepts "inf" and "nan";
        // both checks are needed to refuse "5s" and non-finite values.
        if (used != text.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes an exact, case-sensitive name or its number: "Europe" sits at index 3 and "3" gives the
// same region. The array order and both bounds of 7 must follow the CRVRegions enum.
std::optional<CRVRegions> ParseRegion(const std::string& text) {
    static const char* kNames[] = {"Any",    "NorthAmerica", "SouthAmerica", "Europe",
                                   "Asia",   "Africa",       "Oceania"};
    for (int i = 0; i < 7; ++i)
        if (text == kNames[i]) return static_cast<CRVRegions>(i);
    const auto number = ParseInt<int32_t>(text);
    if (number && *number >= 0 && *number < 7) return static_cast<CRVRegions>(*number);
    return std::nullopt;
}

// Left undefined on purpose of use: only pointers to CorvaneTransport members match the
// specialization below, and anything else fails to compile.
template <typename M>
struct MemberOf;
template <typename T>
struct MemberOf<T CorvaneTransport::*> {
    using type = T;
};

// Reads the text as the field's kind and, given a transport, writes it there; false when it
// does not read.
bool Assign(CorvaneTransport* transport, const Field& field, const std::string& text) {
    return std::visit(
        [&](auto member) {
            using T = typename MemberOf<decltype(member)>::type;
            std::optional<T> value;
            if constexpr (std::is_same_v<T, std::string>) value = text;
            else if constexpr (std::is_same_v<T, bool>) value = ParseBool(text);
            else if constexpr (std::is_same_v<T, float>) value = ParseFloat(text);
            else if constexpr (std::is_same_v<T, CRVRegions>) value = ParseRegion(text);
            else value = ParseInt<T>(text);
            // With a null transport this is a pure check, which is how Set validates before any
            // transport is involved.
            if (value && transport) (*transport).*member = *value;
            return value.has_value();
        },
        field);
}

}  // namespace

// The key must be in kSettings, since the result of Find is used unchecked; ReadFile tests it
// first and the other readers pass keys from the table itself. A throw leaves the earlier value in
// place.
void CorvaneSettings::Set(const std::string& key, const std::string& text, const std::string& source) {
    const Setting* s = Find(key);
    if (!Assign(nullptr, s->field, text))
        throw std::runtime_error(source + ": the value of '" + key + "' does not read");
    // Any text reads as a string, so the kind check cannot catch a wrong link name; without this
    // it would surface only when MakeLinkTransport throws.
    if (key == "linkTransport" && text != "enet" && text != "tcp")
        throw std::runtime_error(source + ": '" + key + "' is \"enet\" or \"tcp\"");
    values_[key] = text;
}

bool CorvaneSettings::ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return false;
    const std::string source = path.string();
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(source + ": " + e.what());
    }
    if (!document.is_object()) throw std::runtime_error(source + ": the file is not a JSON object");
    const auto relay = document.find("relay");
    // A file without a "relay" object is valid and sets nothing.
    if (relay == document.end()) return true;
    if (!relay->is_object()) throw std::runtime_error(source + ": 'relay' is not an object");
    for (const auto& [key, value] : relay->items()) {
        if (!Find(key)) throw std::runtime_error(source + ": unknown setting 'relay." + key + "'");
        std::string text;
        // Strings are taken without their JSON quotes, while numbers and bools use their JSON
        // spelling: 7777 becomes "7777", but 7777.0 becomes "7777.0", which an integer setting
        // refuses.
        if (value.is_string()) text = value.get<std::string>();
        else if (value.is_boolean() || value.is_number()) text = value.dump();
        else throw std::runtime_error(source + ": 'relay." + key + "' is not a text, number or bool");
        Set(key, text, source);
    }
    return true;
}

void CorvaneSettings::ReadEnvironment(const Lookup& lookup) {
    for (const auto& s : kSettings) {
        const std::string env = EnvName(s);
        // Null means unset. An empty variable still counts as given: it blanks a text setting such
        // as serverIP and throws for a number or bool.
        if (const char* value = lookup(env.c_str())) Set(s.key, value, env);
    }
}

std::vector<std::string> CorvaneSettings::ReadFlags(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const Setting* match = nullptr;
        std::optional<std::string> value;
        for (const auto& s : kSettings) {
            const std::string flag = std::string("--") + s.name;
            if (arg == flag) {
                match = &s;
                if (i + 1 >= args.size()) throw std::runtime_error(flag + " needs a value");
                // Consumes the next argument whatever it looks like, even one starting with "--",
                // and advances i so it is not read again as an argument of its own.
                value = args[++i];
            } else if (arg.rfind(flag + "=", 0) == 0) {
                match = &s;
                value = arg.substr(flag.size() + 1);
            }
            if (match) break;
        }
        if (match) Set(match->key, *value, std::string("--") + match->name);
        else rest.push_back(arg);
    }
    return rest;
}

// Call this before the transport's OnCreate, which reads linkTransport, connectOnAwake and
// heartBeatInterval. Assign's result can be ignored because Set stored only text that parses.
void CorvaneSettings::ApplyTo(CorvaneTransport& transport) const {
    for (const auto& [key, text] : values_) Assign(&transport, Find(key)->field, text);
}

std::vector<std::string> CorvaneSettings::FlagNames() {
    std::vector<std::string> names;
    for (const auto& s : kSettings) names.push_back(std::string("--") + s.name);
    return names;
}
