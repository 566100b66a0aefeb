// server/relay/RoomCodeGenerator.h — the five-character codes players type to join a room.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string>

namespace relay {

// Codes are drawn from the system's cryptographic source, so one open room says nothing about
// the next. The alphabet leaves out look-alikes (0/O, 1/I) and has 32 signs, so every byte's
// low five bits pick one without bias.
class RoomCodeGenerator {
public:
    static constexpr std::size_t kLength = 5;
    static constexpr char kAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

    // A code for which `taken` is false.
    std::string Next(const std::function<bool(const std::string&)>& taken);

private:
    unsigned char RandomByte();

    std::array<unsigned char, 256> pool_{};
    std::size_t used_ = pool_.size();
};

}  // namespace relay
