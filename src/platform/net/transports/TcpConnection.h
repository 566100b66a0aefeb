// platform/net/transports/TcpConnection.h — one non-blocking TCP socket carrying framed
// messages, for either end of a TcpTransport link.
//
// Frame: uint32 little-endian length of the message, one byte of channel, then the message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace net {

class TcpConnection {
public:
    static constexpr size_t kHeaderSize = 5;
    // Buffers larger than this are given back once empty.
    static constexpr size_t kKeptBufferBytes = 16 * 1024;

    // What a receive found wrong, or that the stream ended.
    enum class Status { Open, Closed, BadFrame, Failed };

    TcpConnection(int fd, int id) : fd_(fd), id_(id) {}
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    int Fd() const { return fd_; }
    int Id() const { return id_; }
    // Set once the owner has given the link up; a closed link delivers and sends nothing more.
    bool IsClosed() const { return fd_ < 0; }
    void Close();

    // Appends one frame to what waits to be written.
    void Queue(std::span<const std::byte> message, int channel);
    bool HasQueued() const { return queuedFrom_ < queued_.size(); }
    size_t QueuedBytes() const { return queued_.size() - queuedFrom_; }
    // Writes what the socket takes now; false when the socket failed (reason set).
    bool Flush(std::string& reason);

    // Reads what has arrived, at most `budget` bytes, through `scratch`, and hands each complete
    // frame to deliver(message, channel). Stops early when the link is closed by a handler.
    // A frame whose header announces more than the limit of its channel, an empty frame or an
    // unknown channel is a BadFrame; nothing of its body is buffered.
    template <typename Deliver>
    Status Receive(std::span<std::byte> scratch, size_t budget, const int maxSize[2],
                   Deliver&& deliver, std::string& reason);

private:
    // Hands over the complete frames at the front of `bytes`; returns how many bytes they took.
    template <typename Deliver>
    size_t Parse(std::span<const std::byte> bytes, const int maxSize[2], Deliver& deliver,
                 Status& status, std::string& reason);
    static bool ReadChunk(int fd, std::span<std::byte> into, size_t& got, Status& status,
                          std::string& reason);

    int fd_;
    int id_;                         // connection id on a server; 0 on a client
    std::vector<std::byte> partial_; // the start of a frame that has not fully arrived
    std::vector<std::byte> queued_;  // frames not yet taken by the socket
    size_t queuedFrom_ = 0;          // how much of queued_ the socket already took
};

template <typename Deliver>
TcpConnection::Status TcpConnection::Receive(std::span<std::byte> scratch, size_t budget,
                                             const int maxSize[2], Deliver&& deliver,
                                             std::string& reason) {
    Status status = Status::Open;
    size_t taken = 0;
    while (!IsClosed() && taken < budget) {
        size_t got = 0;
        if (!ReadChunk(fd_, scratch, got, status, reason)) break;  // nothing more now, or ended
        taken += got;
        const auto chunk = scratch.first(got);
        if (partial_.empty()) {
            const size_t used = Parse(chunk, maxSize, deliver, status, reason);
            if (status != Status::Open || IsClosed()) return status;
            partial_.assign(chunk.begin() + static_cast<std::ptrdiff_t>(used), chunk.end());
        } else {
            partial_.insert(partial_.end(), chunk.begin(), chunk.end());
            // Handlers may close the link but never touch its buffers, so the view stays valid.
            const size_t used = Parse(partial_, maxSize, deliver, status, reason);
            if (status != Status::Open || IsClosed()) return status;
            partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(used));
        }
        if (got < scratch.size()) break;  // the socket is drained
    }
    if (partial_.empty() && partial_.capacity() > kKeptBufferBytes) partial_.shrink_to_fit();
    return status;
}

template <typename Deliver>
size_t TcpConnection::Parse(std::span<const std::byte> bytes, const int maxSize[2],
                            Deliver& deliver, Status& status, std::string& reason) {
    size_t at = 0;
    while (bytes.size() - at >= kHeaderSize) {
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
        const auto channel = static_cast<uint8_t>(bytes[at + 4]);
        if (channel > 1) {
            status = Status::BadFrame;
            reason = "frame on unknown channel " + std::to_string(channel);
            return at;
        }
        if (length == 0 || length > static_cast<uint32_t>(maxSize[channel])) {
            status = Status::BadFrame;
            reason = "frame of " + std::to_string(length) + " bytes on channel " +
                     std::to_string(channel) + " outside the limit of " +
                     std::to_string(maxSize[channel]);
            return at;
        }
        if (bytes.size() - at - kHeaderSize < length) break;
        deliver(bytes.subspan(at + kHeaderSize, length), static_cast<int>(channel));
        at += kHeaderSize + length;
        if (IsClosed()) return at;
    }
    return at;
}

}  // namespace net
