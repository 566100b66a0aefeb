// Reads arbitrary bytes as a stream of typed fields: every read either succeeds within the
// message or throws ReadError; nothing else may happen (no crash, no huge allocation).
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    net::Reader reader(std::as_bytes(std::span(data, size)));
    try {
        while (reader.Remaining() > 0) {
            switch (reader.ReadByte() % 12) {
                case 0: reader.ReadBool(); break;
                case 1: reader.ReadUInt16(); break;
                case 2: reader.ReadInt32(); break;
                case 3: reader.ReadUInt64(); break;
                case 4: reader.ReadFloat(); break;
                case 5: reader.ReadVarInt(); break;
                case 6: reader.ReadVarULong(); break;
                case 7: reader.ReadString(); break;
                case 8: reader.ReadBlob(); break;
                case 9: reader.ReadVector3(); break;
                case 10: reader.ReadGridCell(); break;
                default: reader.ReadSpan(reader.ReadByte()); break;
            }
        }
    } catch (const net::ReadError&) {
    }
    return 0;
}
