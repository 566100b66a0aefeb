/*
 * Draws room codes from a pool of random bytes, refilled from getrandom when used up, and redraws
 * while the caller reports a code as taken.
 */
#include "server/relay/RoomCodeGenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace relay {

unsigned char RoomCodeGenerator::RandomByte() {
    if (used_ == pool_.size()) {
        std::size_t filled = 0;
        while (filled < pool_.size()) {
            // May return fewer bytes than asked, so the loop continues behind what is filled.
            const ssize_t n = getrandom(pool_.data() + filled, pool_.size() - filled, 0);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("no cryptographic random source for room codes");
            }
            filled += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }
    return pool_[used_++];
}

std::string RoomCodeGenerator::Next(const std::function<bool(const std::string&)>& taken) {
    static_assert(sizeof(kAlphabet) - 1 == 32);
    std::string code(kLength, ' ');
    do {
        // Byte 227 & 31 is 3, which picks '5'.
        for (auto& c : code) c = kAlphabet[RandomByte() & 31];
    } while (taken(code));
    return code;
}

}  // namespace relay
