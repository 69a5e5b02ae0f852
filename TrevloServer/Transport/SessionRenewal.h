#pragma once
// A new login after the NAS refused a session it had handed out (NAS error 903: a NAS that
// restarted has forgotten its sessions). Requests on several threads may find the session
// refused at once: the first logs in, and the others, finding a session other than the one
// they sent, go again with it without a login of their own.
#include <functional>
#include <mutex>
#include <string>

class SessionRenewal {
public:
    // The session held now, in the form the requests send it.
    using CurrentFn = std::function<std::string()>;
    // A login with the saved credentials; true when it gave a session.
    using LoginFn = std::function<bool()>;

    // True when a session other than `stale` is held now, by another request's login or by one
    // made here. A refused login is false.
    bool Renew(const std::string& stale, const CurrentFn& current, const LoginFn& login)
    {
        std::lock_guard<std::mutex> renewing(m_mutex);
        const std::string now = current();
        if (!now.empty() && now != stale)
            return true;
        return login && login();
    }

private:
    std::mutex m_mutex;
};
