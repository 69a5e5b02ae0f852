/*
 * Builds a transport for the owner's NAS, with HTTPS or plain HTTP chosen by IsNasSecure.
 */
#include "TrevloServer/Transport/NasTransportOwner.h"

#include "TrevloServer/Transport/VkHttpTran.h"
#include "TrevloServer/Transport/VkSSLTran.h"

std::unique_ptr<VkHttpTran> MakeNasTransport(INasTransportOwner& owner)
{
    if (owner.IsNasSecure())
        return std::make_unique<VkSSLTran>(
            &owner.GetStopFlag(), owner.GetCertPinStore(),
            [&owner](const wxString& text) { owner.LogTransport(text); });
    return std::make_unique<VkHttpTran>(&owner.GetStopFlag());
}
