#pragma once
// The certificate pins of the NAS list's devices, kept in memory and saved with the list.
#include "TrevloServer/Transport/CertPinStore.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The pins the HTTPS transports check, kept in memory and saved with the list. A change (the first
// handshake of a NAS pins its certificate) marks the list dirty and calls the change callback, so
// the owner saves the list at once (a crash must not lose a pin); nothing here writes the store.
class CNasListPinStore : public ICertPinStore {
public:
    PinVerdict CheckOrPin(const std::string& nasKey, const CertFingerprint& fp) override;
    std::optional<CertFingerprint> GetPin(const std::string& nasKey) const override;
    void SetPin(const std::string& nasKey, const CertFingerprint& fp) override;
    void ClearPin(const std::string& nasKey) override;

    // Called after every change, on the thread that made it, with no lock held.
    void SetChangeCallback(std::function<void()> callback);
    // True after a change that no save has taken yet.
    bool IsDirty() const { return m_bDirty.load(); }

    // For the list itself: set or drop a pin as the store or a node has it, without marking a
    // change; take the dirty mark at the start of a save, and drop the pins of NAS no longer in the
    // list.
    void LoadPin(const std::string& nasKey, const CertFingerprint& fp);
    void DropLoadedPin(const std::string& nasKey);
    bool TakeDirty() { return m_bDirty.exchange(false); }
    void KeepOnly(const std::vector<std::string>& nasKeys);

private:
    void Changed();

    mutable std::mutex m_mutex;
    std::map<std::string, CertFingerprint> m_pins;
    std::function<void()> m_onChange;
    std::atomic<bool> m_bDirty{false};
};
