// platform/net/ParamCodec.h — how each parameter type of a remote call is named in its signature
// and written on the wire. A game enum may give itself a name by specialising ParamName.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "platform/engine/Math.h"
#include "platform/net/Reader.h"
#include "platform/net/Writer.h"

namespace net {

// The primary template answers for types that have no specialisation: an enum is named "enum",
// anything else gets null, which ParamCodec turns into a compile error. The name becomes part of
// the signature text that is hashed into the call's wire id, so renaming a type here changes the
// id of every call that takes it.
template <typename T>
struct ParamName {
    // Enums without a specialisation share one name, so a call keeps its id when one such enum
    // parameter is swapped for another.
    static constexpr const char* value = std::is_enum_v<T> ? "enum" : nullptr;
};
template <> struct ParamName<int32_t> { static constexpr const char* value = "int"; };
template <> struct ParamName<uint32_t> { static constexpr const char* value = "uint"; };
template <> struct ParamName<int64_t> { static constexpr const char* value = "long"; };
template <> struct ParamName<float> { static constexpr const char* value = "float"; };
template <> struct ParamName<double> { static constexpr const char* value = "double"; };
template <> struct ParamName<bool> { static constexpr const char* value = "bool"; };
template <> struct ParamName<std::string> { static constexpr const char* value = "string"; };
template <> struct ParamName<engine::Vector2> { static constexpr const char* value = "Vector2"; };
template <> struct ParamName<engine::Vector3> { static constexpr const char* value = "Vector3"; };
template <> struct ParamName<engine::Vector2Int> { static constexpr const char* value = "Vector2Int"; };

// Integers as variable-length (zig-zag when signed), a cell as two int32, vectors as floats.
template <typename T>
struct ParamCodec {
    // Fails the build for an unnamed type, before ParamList could append a null pointer to the
    // signature.
    static_assert(ParamName<T>::value != nullptr, "this type cannot be a remote call parameter");

    // No type tag goes on the wire, so each branch must mirror the branch of Read for the same
    // type. An enum travels as a zig-zag 64-bit integer whatever its underlying type: the
    // enumerator 3 is written as 6, in one byte.
    static void Write(Writer& w, const T& v) {
        if constexpr (std::is_same_v<T, int32_t>) w.WriteVarInt(v);
        else if constexpr (std::is_same_v<T, uint32_t>) w.WriteVarUInt(v);
        else if constexpr (std::is_same_v<T, int64_t>) w.WriteVarLong(v);
        else if constexpr (std::is_same_v<T, float>) w.WriteFloat(v);
        else if constexpr (std::is_same_v<T, double>) w.WriteDouble(v);
        else if constexpr (std::is_same_v<T, bool>) w.WriteBool(v);
        else if constexpr (std::is_same_v<T, std::string>) w.WriteString(v);
        else if constexpr (std::is_same_v<T, engine::Vector2>) w.WriteVector2(v);
        else if constexpr (std::is_same_v<T, engine::Vector3>) w.WriteVector3(v);
        else if constexpr (std::is_same_v<T, engine::Vector2Int>) w.WriteGridCell(v);
        else if constexpr (std::is_enum_v<T>) w.WriteVarLong(static_cast<int64_t>(v));
    }

    // Consumes exactly what Write produced for the same type; a mismatch would shift the
    // parameters that follow. Bad bytes throw ReadError.
    static T Read(Reader& r) {
        if constexpr (std::is_same_v<T, int32_t>) return r.ReadVarInt();
        else if constexpr (std::is_same_v<T, uint32_t>) return r.ReadVarUInt();
        else if constexpr (std::is_same_v<T, int64_t>) return r.ReadVarLong();
        else if constexpr (std::is_same_v<T, float>) return r.ReadFloat();
        else if constexpr (std::is_same_v<T, double>) return r.ReadDouble();
        else if constexpr (std::is_same_v<T, bool>) return r.ReadBool();
        else if constexpr (std::is_same_v<T, std::string>) return r.ReadString();
        else if constexpr (std::is_same_v<T, engine::Vector2>) return r.ReadVector2<engine::Vector2>();
        else if constexpr (std::is_same_v<T, engine::Vector3>) return r.ReadVector3<engine::Vector3>();
        else if constexpr (std::is_same_v<T, engine::Vector2Int>) return r.ReadGridCell<engine::Vector2Int>();
        else if constexpr (std::is_enum_v<T>) {
            // An enum value outside its underlying type is a bad value, not a wrap-around.
            using U = std::underlying_type_t<T>;
            const int64_t raw = r.ReadVarLong();
            // With an underlying uint8_t, 300 fails the upper test and -1 the lower. The upper
            // test runs for positive values alone, because a negative one cast to unsigned would
            // look huge: -1 would be refused for a signed enum too.
            if (raw < static_cast<int64_t>(std::numeric_limits<U>::min()) ||
                (raw > 0 && static_cast<uint64_t>(raw) > static_cast<uint64_t>(std::numeric_limits<U>::max())))
                throw ReadError("enum value out of range");
            // The range tested is that of the underlying type, not of the named enumerators: with
            // enumerators 0 to 2 over an int, 7 still passes.
            return static_cast<T>(raw);
        }
    }
};

}  // namespace net
