#pragma once
// What the transports and the protocol 3.0 session node need from the NAS node that owns them,
// as an interface so that they depend on no node class.
//
// The owner (the NAS node) provides:
//  - where the NAS is: host (a DNS name or IPv4 address, checked with IsValidNasHost when the NAS
//    is added, changed or loaded), port and whether requests go over HTTPS; read afresh for each
//    request, so an edited NAS entry takes effect with the next request;
//  - the node's stop flag, which any thread may raise: every wait of every transport of the node
//    then ends within one wait slice;
//  - the store of pinned certificates for HTTPS;
//  - a live-transport registry: every transport is registered from its creation until just
//    before its deletion, so that another thread stopping the node can Abort it (CTransportList
//    is a ready implementation);
//  - the node log. Nothing handed to it ever carries a password, token or session id.
//
// All of these may be called from several threads at once.
#include "TrevloServer/Transport/CertPinStore.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class VkHttpTran;

class INasTransportOwner {
public:
    virtual ~INasTransportOwner() = default;

    virtual std::string GetNasHost() const = 0;
    virtual uint16_t GetNasPort() const = 0;
    virtual bool IsNasSecure() const = 0;
    virtual const std::atomic<bool>& GetStopFlag() const = 0;
    virtual ICertPinStore& GetCertPinStore() = 0;

    virtual void RegisterTransport(VkHttpTran& transport) = 0;
    // Returns only when no Abort of that transport is under way any more.
    virtual void UnregisterTransport(VkHttpTran& transport) = 0;

    virtual void LogTransport(const wxString& text) = 0;
};

// A new, unregistered transport for the owner's NAS: VkSSLTran (with the owner's pin store and
// log) when the NAS is secure, else VkHttpTran; both watch the owner's stop flag.
std::unique_ptr<VkHttpTran> MakeNasTransport(INasTransportOwner& owner);
