// platform/net/RemoteCalls.h — the table of commands (client to host) and client calls (host to
// every ready client). Each is registered once per class, in the source file of the class:
//
//   NET_COMMAND(PlayerController, SpawnEntity);          // only the owner may send it
//   NET_COMMAND_FROM_ANY(ProfilePictureManager, PFP);     // any ready client may send it
//   NET_CLIENT_CALL(PlayerController, UpdateHealthUI);
//
// and sent through the behaviour: SendCommand<&PlayerController::SpawnEntity>(id, position, 1).
// A call is known by its signature text "PlayerController.SpawnEntity(int,Vector3,int)"; its id
// on the wire is the 32-bit FNV-1a hash of that text, the same in every build.
//
// The table is code, not game state: it is filled before main and then only read, so both copies
// of a test process share it.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/net/FunctionRef.h"
#include "platform/net/ParamCodec.h"

namespace net {

class Behaviour;

enum class CallKind { Command, ClientCall };

struct RemoteCall {
    CallKind kind;
    std::string signature;
    uint32_t id;
    bool requiresOwner;  // commands only
    // Reads the parameters (throwing ReadError on bad bytes), then hands `run` the call ready to
    // run, so that the receiver's guard goes around the call alone. Returns false, without
    // calling `run`, when the behaviour is not of the registered class.
    bool (*bind)(Behaviour& target, Reader& params, FunctionRef<void(FunctionRef<void()>)> run);
};

namespace detail {
template <typename M>
struct MethodTraits;
template <typename C, typename... P>
struct MethodTraits<void (C::*)(P...)> {
    using Class = C;
    using Params = std::tuple<std::decay_t<P>...>;

    static std::string ParamList() {
        std::string list;
        ((list += (list.empty() ? "" : ","), list += ParamName<std::decay_t<P>>::value), ...);
        return list;
    }
    static void Write(Writer& w, const std::decay_t<P>&... values) {
        (ParamCodec<std::decay_t<P>>::Write(w, values), ...);
    }
    static Params Read(Reader& r) {
        // Braced initialisation reads the parameters left to right.
        return Params{ParamCodec<std::decay_t<P>>::Read(r)...};
    }
};

// Where the registration of one method is found when it is sent.
template <auto Method>
struct CallSlot {
    static inline const RemoteCall* call = nullptr;
};
}  // namespace detail

class RemoteCalls {
public:
    static uint32_t Hash(std::string_view signature);

    // Null for an id that no call has.
    static const RemoteCall* Find(uint32_t id);

    template <auto Method>
    static const RemoteCall& Register(std::string_view className, std::string_view methodName,
                                      CallKind kind, bool requiresOwner) {
        using Traits = detail::MethodTraits<decltype(Method)>;
        using C = typename Traits::Class;
        static_assert(std::is_base_of_v<Behaviour, C>, "remote calls live on net::Behaviour classes");
        RemoteCall call;
        call.kind = kind;
        call.signature = std::string(className) + "." + std::string(methodName) + "(" +
                         Traits::ParamList() + ")";
        call.id = Hash(call.signature);
        call.requiresOwner = kind == CallKind::Command && requiresOwner;
        call.bind = [](Behaviour& target, Reader& r, FunctionRef<void(FunctionRef<void()>)> run) {
            auto params = Traits::Read(r);
            auto* self = dynamic_cast<C*>(&target);
            if (!self) return false;
            run([&] { std::apply([self](auto&... v) { (self->*Method)(v...); }, params); });
            return true;
        };
        const RemoteCall& added = Add(std::move(call));
        detail::CallSlot<Method>::call = &added;
        return added;
    }

    // The registration of a method, or null when it was never registered.
    template <auto Method>
    static const RemoteCall* Of() {
        return detail::CallSlot<Method>::call;
    }

private:
    static const RemoteCall& Add(RemoteCall call);
};

}  // namespace net

#define NET_DETAIL_CAT2(a, b) a##b
#define NET_DETAIL_CAT(a, b) NET_DETAIL_CAT2(a, b)
#define NET_DETAIL_REGISTER(Class, Method, kind, owner)                                        \
    [[maybe_unused]] static const ::net::RemoteCall& NET_DETAIL_CAT(netRemoteCall_, __LINE__) = \
        ::net::RemoteCalls::Register<&Class::Method>(#Class, #Method, kind, owner)

#define NET_COMMAND(Class, Method) NET_DETAIL_REGISTER(Class, Method, ::net::CallKind::Command, true)
#define NET_COMMAND_FROM_ANY(Class, Method) \
    NET_DETAIL_REGISTER(Class, Method, ::net::CallKind::Command, false)
#define NET_CLIENT_CALL(Class, Method) \
    NET_DETAIL_REGISTER(Class, Method, ::net::CallKind::ClientCall, false)
