/*
 * Holds a map from NAS key to certificate fingerprint, guarded by one mutex. CheckOrPin on first
 * use, SetPin with a new value and ClearPin of an existing key all go through Changed, which sets
 * the dirty mark and then calls the callback. LoadPin, DropLoadedPin and KeepOnly change the map
 * without marking it.
 */
#include "TrevloServer/Service/NasListPinStore.h"

#include <iterator>
#include <set>

PinVerdict CNasListPinStore::CheckOrPin(const std::string& nasKey, const CertFingerprint& fp)
{
    {
        std::lock_guard lock(m_mutex);
        // emplace inserts only when the key is absent, so the first fingerprint seen for a NAS
        // becomes its pin, and later ones are compared against it.
        const auto [it, inserted] = m_pins.emplace(nasKey, fp);
        if (!inserted)
            return it->second == fp ? PinVerdict::Match : PinVerdict::Mismatch;
    }
    // Called after the lock is released, so a callback that reaches back into this store does not
    // block on the non-recursive mutex.
    Changed();
    return PinVerdict::FirstUse;
}

std::optional<CertFingerprint> CNasListPinStore::GetPin(const std::string& nasKey) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_pins.find(nasKey);
    if (it == m_pins.end())
        return std::nullopt;
    return it->second;
}

void CNasListPinStore::SetPin(const std::string& nasKey, const CertFingerprint& fp)
{
    {
        std::lock_guard lock(m_mutex);
        auto& pin = m_pins[nasKey];
        // Setting the pin it already has is no change: no mark and no callback.
        if (pin == fp)
            return;
        pin = fp;
    }
    Changed();
}

void CNasListPinStore::ClearPin(const std::string& nasKey)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_pins.erase(nasKey) == 0)
            return;
    }
    Changed();
}

void CNasListPinStore::SetChangeCallback(std::function<void()> callback)
{
    std::lock_guard lock(m_mutex);
    m_onChange = std::move(callback);
}

void CNasListPinStore::LoadPin(const std::string& nasKey, const CertFingerprint& fp)
{
    std::lock_guard lock(m_mutex);
    m_pins[nasKey] = fp;
}

void CNasListPinStore::DropLoadedPin(const std::string& nasKey)
{
    std::lock_guard lock(m_mutex);
    m_pins.erase(nasKey);
}

void CNasListPinStore::KeepOnly(const std::vector<std::string>& nasKeys)
{
    // The set is built before the lock is taken, so the lock is held only for the erase pass.
    const std::set<std::string> keep(nasKeys.begin(), nasKeys.end());
    std::lock_guard lock(m_mutex);
    for (auto it = m_pins.begin(); it != m_pins.end();)
        it = keep.count(it->first) ? std::next(it) : m_pins.erase(it);
}

void CNasListPinStore::Changed()
{
    m_bDirty = true;
    std::function<void()> callback;
    {
        std::lock_guard lock(m_mutex);
        // The callback is copied under the lock, so a concurrent SetChangeCallback cannot replace
        // it while it runs.
        callback = m_onChange;
    }
    if (callback)
        callback();
}
