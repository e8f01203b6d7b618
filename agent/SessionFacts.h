// What a session of kva changes about itself: the effective user it acts for (request 559), the
// roles it gave up (request 130) and its failed authentication checks (request 139). Kept per
// session until the session ends.
#pragma once

#include <chrono>
#include <deque>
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
    // Failed checks are limited per session: beyond kMaxFailedChecks within kFailedCheckWindow
    // a check is refused without being tried.
    static constexpr size_t kMaxFailedChecks = 5;
    static constexpr std::chrono::seconds kFailedCheckWindow{60};
    void CheckFailed(double session);
    bool MayTryCheck(double session);
    void Forget(double session);

private:
    struct Facts {
        double effectiveUser = 0;
        std::set<double> revoked;
        std::deque<std::chrono::steady_clock::time_point> failedChecks;
    };
    std::mutex mutex_;
    std::map<double, Facts> sessions_;
};

}  // namespace kva
