// What a session of kva changes about itself: the effective user it acts for (request 559) and the
// roles it gave up (request 130). Kept per session until the session ends.
#pragma once

#include <map>
#include <mutex>
#include <set>

namespace kva {

class SessionFacts {
public:
    // 0 gives the effective user back to the login user.
    void SetEffectiveUser(double session, double user);
    // 0 while none is set.
    double EffectiveUser(double session);
    void Revoke(double session, double role);
    bool Revoked(double session, double role);
    void Forget(double session);

private:
    struct Facts {
        double effectiveUser = 0;
        std::set<double> revoked;
    };
    std::mutex mutex_;
    std::map<double, Facts> sessions_;
};

}  // namespace kva
